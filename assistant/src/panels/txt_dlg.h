// CTxtDlg: the subtitle sub-panel. The "TXT" button switches the subtitle on (the record of the
// current choices) or off; changes of the other controls take effect at the next press. The
// record is sent only while the camera is open. UI thread.
#pragma once

#include <QColor>

#include "panels/osd_record.h"
#include "ui/lumo_dlg.h"

class CServiceBridge;
class CCameraSwitch;
class CFontPreviewCombo;
class CZButtonEx;
class QComboBox;
class QPlainTextEdit;

class CTxtDlg : public CLUMODlg {
    Q_OBJECT
public:
    static constexpr int kMaxCharacters = 80;

    CTxtDlg(CServiceBridge& bridge, CCameraSwitch& camera, QWidget* parent = nullptr);

    // The record for the current choices.
    COsdChoice choice() const;
    // The "TXT" button's command: sends the on or off record. False when nothing was sent
    // (camera closed) or the service refused.
    bool apply();
    // Turns the button off and sends the off record (special-effects reset).
    void turn_off();
    void set_text_colour(const QColor& colour);
    void set_back_colour(const QColor& colour);

    CZButtonEx& txt_button() { return *txt_; }
    QPlainTextEdit& text_edit() { return *text_; }
    CZButtonEx& text_colour_button() { return *text_colour_button_; }
    CFontPreviewCombo& font_list() { return *fonts_; }
    QComboBox& size_list() { return *sizes_; }
    QComboBox& place_list() { return *places_; }
    QComboBox& scroll_list() { return *scrolls_; }

private:
    void limit_text();
    void choose_colour(QColor& colour, CZButtonEx* button);
    static void paint_colour_button(CZButtonEx* button, const QColor& colour);

    CServiceBridge& bridge_;
    CCameraSwitch& camera_;
    CZButtonEx* txt_;
    QPlainTextEdit* text_;
    CFontPreviewCombo* fonts_;
    QComboBox* sizes_;
    QComboBox* places_;
    QComboBox* scrolls_;
    CZButtonEx* text_colour_button_;
    CZButtonEx* back_colour_button_;
    QColor text_colour_{255, 255, 255};
    QColor back_colour_{0, 0, 255};
};

// CAudioEffectWnd: the voice-effects pop-up. A grid of voice-effect buttons, three a row, in
// list order; a click plays the effect (LUMO_UI_VOICE_EFFECTS with its file). While the pop-up
// exists the digits 1..9 of the main keyboard and of the keypad are global hot keys: digit d
// acts like a click on row (d - 1) / 3, column (d - 1) % 3 + 1; the buttons of the first three
// rows show their digit. "X" closes (and deletes) the pop-up and gives the keys back. UI thread.
#pragma once

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "effects/effect_lists.h"
#include "ui/lumo_dlg.h"

class CButtonEx;
class CServiceBridge;
class CGlobalHotKeys;
class CZButtonEx;
class QTableWidget;

class CAudioEffectWnd : public CLUMODlg {
    Q_OBJECT
public:
    static constexpr int kColumns = 3;
    static constexpr int kCellSize = 70;
    // Hot-key ids: main keyboard digits 1001..1009, keypad digits 1011..1019.
    static constexpr int kDigitKeys = 1000;
    static constexpr int kKeypadKeys = 1010;

    // display_name: the X11 display of the hot keys ("" or null: $DISPLAY).
    explicit CAudioEffectWnd(CServiceBridge& bridge, QWidget* parent = nullptr,
                             const char* display_name = nullptr);
    ~CAudioEffectWnd() override;

    // Fills the grid anew; add_effects extends it from the last filled cell.
    void set_effects(const std::vector<CVoiceEffect>& effects);
    void add_effects(const std::vector<CVoiceEffect>& effects);
    // A click on the button at row, column 1..3: plays its effect (logged "click : %d, %d").
    // False when there is no effect there or the service refused.
    bool click(int row, int column);
    // A hot key with its id.
    void on_hot_key(int id);
    void show_centred(QWidget* over);

    int count() const { return static_cast<int>(effects_.size()); }
    QString caption(int index) const;
    CButtonEx* button(int index) const;
    // Hot keys grabbed (0 without X11).
    int hot_key_count() const;

private:
    void add_button(int index);

    CServiceBridge& bridge_;
    QTableWidget* grid_;
    CZButtonEx* close_;
    std::vector<CVoiceEffect> effects_;
    std::unique_ptr<CGlobalHotKeys> hot_keys_;
};

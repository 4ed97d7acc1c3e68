// CSettingPublish: the settings window's page of publish targets, each an RTMP or SRT server
// address and its stream key. The targets live in "publish.ini" of the data folder (mode 0600,
// the file `lumo_show --publish-saved` reads); the key field shows dots only and the list shows
// every address with its key masked. "开始推流" sends message 125 for each target, "停止推流" one
// message 125 that stops them all; each row shows the last status notice 126 of its target,
// found by the masked address. UI thread.
#pragma once

#include <string>
#include <vector>

#include "lumo_publish_targets.h"
#include "ui/lumo_dlg.h"

class CServiceBridge;
struct CServiceNotice;
class QLineEdit;
class QListWidget;
class QPushButton;

class CSettingPublish : public CLUMODlg {
    Q_OBJECT
public:
    // targets_file: where the targets are kept.
    CSettingPublish(CServiceBridge& bridge, std::string targets_file, QWidget* parent = nullptr);

    // Reads the saved targets again (their statuses are kept).
    void reread();
    // Adds the address and key of the fields (refused with a message box when the address is
    // no rtmp://, rtmps:// or srt:// target or the file cannot be written).
    void add();
    // Removes the selected target.
    void remove_selected();
    // Publishes to every target; false when one was refused.
    bool start();
    void stop();
    // Takes notice 126; other notices are ignored.
    void show_status(const CServiceNotice& notice);

    QLineEdit& address() { return *address_; }
    QLineEdit& key() { return *key_; }
    QListWidget& targets() { return *list_; }
    QPushButton& add_button() { return *add_; }
    QPushButton& start_button() { return *start_; }
    QPushButton& stop_button() { return *stop_; }

private:
    struct Row {
        lumo_publish_target target;
        std::string masked;  // the address as logs and notices show it
        QString status;
    };

    bool save();
    void fill_list();

    CServiceBridge& bridge_;
    const std::string targets_file_;
    std::vector<Row> rows_;
    QLineEdit* address_;
    QLineEdit* key_;
    QListWidget* list_;
    QPushButton* add_;
    QPushButton* remove_;
    QPushButton* start_;
    QPushButton* stop_;
};

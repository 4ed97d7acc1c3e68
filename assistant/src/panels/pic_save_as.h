// CPicSaveAs: the snapshot dialog of a file preview. Shows the snapshot under a banner with its
// name (at most 30 characters, initially the file name without ".png") and four buttons:
// "Save" renames it in its folder, "SaveAs" moves it into a chosen folder, "Delete" deletes it,
// "x" closes and keeps it. Every button closes the dialog. Modeless; UI thread.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "ui/lumo_dlg.h"

class QLineEdit;

class CPicSaveAs : public CLUMODlg {
    Q_OBJECT
public:
    using folder_chooser = std::function<QString(const QString& title)>;

    CPicSaveAs(const std::string& path, QWidget* parent = nullptr);
    void show_centred(QWidget* over);
    // Replaces the shell folder chooser (tests).
    void set_chooser(folder_chooser chooser) { chooser_ = std::move(chooser); }
    QLineEdit& name_field() { return *name_; }
    const std::string& path() const { return path_; }

    void save();
    void save_as();
    void remove();
    void close_keep();

private:
    void move_to(const std::string& folder);

    std::string path_;
    std::string folder_;
    QLineEdit* name_;
    folder_chooser chooser_;
};

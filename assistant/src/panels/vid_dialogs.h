// The recordings panel's two small dialogs, each a name field, the three categories (first
// preselected) and a row of buttons, shown centred over the main window:
// CVidSave after each recording ("另存", "保存", "删除") and CVidRename for "编辑" ("确定",
// "取消"). They only collect the presenter's choice; the panel acts on it. UI thread.
#pragma once

#include <QString>

#include "ui/lumo_dlg.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QHBoxLayout;

class CVidNameDlg : public CLUMODlg {
    Q_OBJECT
public:
    explicit CVidNameDlg(const QString& title, QWidget* parent = nullptr);
    // Shows the name with the category `category` (0..2) selected, centred over `over`.
    void show_for(const QString& name, int category, QWidget* over);
    QString name() const;
    int category() const;
    QLineEdit& name_field() { return *name_; }
    QComboBox& category_box() { return *category_; }

protected:
    QPushButton* add_button(const QString& text, const char* object_name);

private:
    QLineEdit* name_;
    QComboBox* category_;
    QHBoxLayout* buttons_;
};

class CVidSave : public CVidNameDlg {
    Q_OBJECT
public:
    explicit CVidSave(QWidget* parent = nullptr);
    QPushButton& save_as_button() { return *save_as_; }
    QPushButton& save_button() { return *save_; }
    QPushButton& delete_button() { return *delete_; }

private:
    QPushButton* save_as_;
    QPushButton* save_;
    QPushButton* delete_;
};

class CVidRename : public CVidNameDlg {
    Q_OBJECT
public:
    explicit CVidRename(QWidget* parent = nullptr);
    QPushButton& ok_button() { return *ok_; }
    QPushButton& cancel_button() { return *cancel_; }

private:
    QPushButton* ok_;
    QPushButton* cancel_;
};

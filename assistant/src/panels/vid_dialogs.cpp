/*
 * Holds the recordings panel's name dialogs. The base dialog lays out a title, a name field, a
 * category box filled with CResSqlite's three categories, and an empty button row. Subclasses fill
 * that row through add_button from their member initialisers, which run after the base has built
 * the layout. show_for fills the fields, sizes the dialog and centres it.
 */
#include "panels/vid_dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "panels/res_sqlite.h"

CVidNameDlg::CVidNameDlg(const QString& title, QWidget* parent)
    : CLUMODlg(parent, Qt::Dialog | Qt::FramelessWindowHint),
      name_(new QLineEdit(this)),
      category_(new QComboBox(this)),
      buttons_(new QHBoxLayout) {
    setWindowTitle(title);
    setStyleSheet(QStringLiteral("background: rgb(36,36,40); color: rgb(220,220,220);"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(title, this));
    auto* form = new QHBoxLayout;
    form->addWidget(new QLabel(QStringLiteral("名称"), this));
    form->addWidget(name_);
    form->addWidget(new QLabel(QStringLiteral("分类"), this));
    form->addWidget(category_);
    layout->addLayout(form);
    layout->addLayout(buttons_);
    // The same three categories that show_for and category() index 0..2.
    for (int i = 0; i < 3; ++i)
        category_->addItem(QString::fromUtf8(CResSqlite::category(i)));
    name_->setObjectName(QStringLiteral("vid_name"));
    category_->setObjectName(QStringLiteral("vid_category"));
}

QPushButton* CVidNameDlg::add_button(const QString& text, const char* object_name) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QString::fromLatin1(object_name));
    // Buttons appear left to right in the order they are added.
    buttons_->addWidget(button);
    return button;
}

void CVidNameDlg::show_for(const QString& name, int category, QWidget* over) {
    name_->setText(name);
    // An index outside 0..2, such as -1 or 3, selects the first category.
    category_->setCurrentIndex(category >= 0 && category < 3 ? category : 0);
    // Resizes before centring so rect() holds the final size.
    adjustSize();
    if (over != nullptr)
        move(over->geometry().center() - rect().center());
    show();
    raise();
}

QString CVidNameDlg::name() const {
    return name_->text();
}

int CVidNameDlg::category() const {
    return category_->currentIndex();
}

CVidSave::CVidSave(QWidget* parent)
    : CVidNameDlg(QStringLiteral("保存录像"), parent),
      save_as_(add_button(QStringLiteral("另存"), "vid_save_as")),
      save_(add_button(QStringLiteral("保存"), "vid_save")),
      delete_(add_button(QStringLiteral("删除"), "vid_delete")) {
    setObjectName(QStringLiteral("vid_save"));
}

CVidRename::CVidRename(QWidget* parent)
    : CVidNameDlg(QStringLiteral("编辑录像"), parent),
      ok_(add_button(QStringLiteral("确定"), "vid_ok")),
      cancel_(add_button(QStringLiteral("取消"), "vid_cancel")) {
    setObjectName(QStringLiteral("vid_rename"));
}

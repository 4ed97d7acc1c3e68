/*
 * Runs the snapshot dialog. The constructor lays out a banner, the scaled picture, a name field
 * and four buttons, each wired to an action that ends in close(). Save and SaveAs both go through
 * move_to, which builds folder + name + ".png" and moves the file only for a valid, changed name.
 * The folder chooser is a replaceable function.
 */
#include "panels/pic_save_as.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "panels/rec_files.h"

namespace {
constexpr int kPictureHeight = 360;
constexpr int kNameLength = 30;
}  // namespace

CPicSaveAs::CPicSaveAs(const std::string& path, QWidget* parent)
    : CLUMODlg(parent, Qt::Dialog | Qt::FramelessWindowHint),
      path_(path),
      folder_(lumo_folder_of(path) + "/"),
      name_(new QLineEdit(this)),
      chooser_([this](const QString& title) {
          return QFileDialog::getExistingDirectory(this, title, QString(),
                                                   QFileDialog::ShowDirsOnly);
      }) {
    setObjectName(QStringLiteral("pic_save_as"));
    setWindowTitle(QStringLiteral("Save"));
    // Every button closes, so the dialog deletes itself after any choice.
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("background: rgb(36,36,40); color: rgb(220,220,220);"));
    auto* layout = new QVBoxLayout(this);
    auto* banner = new QLabel(QStringLiteral("拍照"), this);
    layout->addWidget(banner);
    auto* picture = new QLabel(this);
    picture->setPixmap(QPixmap(QString::fromStdString(path)).scaledToHeight(kPictureHeight));
    layout->addWidget(picture);
    name_->setMaxLength(kNameLength);
    // The initial name is the stem: "/pics/shot1.png" gives "shot1".
    name_->setText(QString::fromStdString(std::filesystem::path(path).stem().string()));
    layout->addWidget(name_);
    auto* row = new QHBoxLayout;
    const std::pair<const char*, void (CPicSaveAs::*)()> buttons[] = {
        {"SaveAs", &CPicSaveAs::save_as},
        {"Save", &CPicSaveAs::save},
        {"Delete", &CPicSaveAs::remove},
        {"x", &CPicSaveAs::close_keep}};
    for (const auto& [text, action] : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(text), this);
        button->setObjectName(QStringLiteral("pic_") + QString::fromLatin1(text));
        connect(button, &QPushButton::clicked, this, action);
        row->addWidget(button);
    }
    layout->addLayout(row);
}

void CPicSaveAs::show_centred(QWidget* over) {
    // Sized first so rect() is final when the dialog is centred over `over`.
    adjustSize();
    if (over != nullptr)
        move(over->geometry().center() - rect().center());
    show();
}

void CPicSaveAs::move_to(const std::string& folder) {
    const std::string target = folder + name_->text().toStdString() + ".png";
    // An unchanged name in the same folder gives target == path_, so Save then moves nothing.
    if (lumo_valid_record_name(name_->text()) && target != path_)
        lumo_move_file(path_, target);
}

void CPicSaveAs::save() {
    move_to(folder_);
    close();
}

void CPicSaveAs::save_as() {
    const QString folder = chooser_(QStringLiteral("请选择保存目录"));
    // An empty result (chooser cancelled) skips the move but still closes.
    if (!folder.isEmpty())
        move_to(folder.toStdString() + "/");
    close();
}

void CPicSaveAs::remove() {
    // The error_code overload keeps a missing file from throwing; the dialog closes either way.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    close();
}

void CPicSaveAs::close_keep() {
    close();
}

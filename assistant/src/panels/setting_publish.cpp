/*
 * Edits the list of streaming targets kept in a file, and starts, stops and shows streaming
 * through the service bridge. Each Row holds a target, its masked joined URL and its last status
 * text. The masked URL is the key that links a status notice to a row, and the key reread uses to
 * carry status over. add and remove_selected change rows_ first and undo the change when the file
 * cannot be saved. Every change ends in fill_list, which redraws the list from rows_.
 */
#include "panels/setting_publish.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstdio>
#include <cstring>

#include "bridge/service_bridge.h"
#include "lumo_msg.h"
#include "lumo_publish_url.h"
#include "panels/panel_style.h"
#include "ui/notifier.h"

namespace {

// A text field of a record that may fill its whole size.
template <size_t N>
std::string field_text(const char (&field)[N]) {
    // strnlen stops at N, so a field filled without a NUL still gives at most N bytes.
    return std::string(field, strnlen(field, N));
}

QString state_text(int32_t state) {
    switch (state) {
        case LUMO_PUBLISH_CONNECTING:
            return QStringLiteral("连接中");
        case LUMO_PUBLISH_LIVE:
            return QStringLiteral("推流中");
        case LUMO_PUBLISH_RETRYING:
            return QStringLiteral("重连中");
        case LUMO_PUBLISH_ERROR:
            return QStringLiteral("失败");
        case LUMO_PUBLISH_STOPPED:
            return QStringLiteral("已停止");
        default:
            return QString();
    }
}

// "推流中 48 KB", with the last failure when there is one.
QString status_text(const tLUMO_UI_PUBLISH_STATUS& status) {
    QString text = state_text(status.state) +
                   QStringLiteral(" %1 KB").arg(static_cast<qulonglong>(status.bytes_sent / 1024));
    const std::string error = field_text(status.error);
    if (!error.empty())
        text += QStringLiteral(" (") + QString::fromStdString(error) + QStringLiteral(")");
    return text;
}

QLabel* page_label(QWidget* parent, const QString& text, int top) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(0, top, 70, 26);
    return label;
}

QPushButton* page_button(QWidget* parent, const QString& text, const char* name, int left,
                         int top) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, top, 80, 26);
    return button;
}

}  // namespace

CSettingPublish::CSettingPublish(CServiceBridge& bridge, std::string targets_file, QWidget* parent)
    : CLUMODlg(parent),
      bridge_(bridge),
      targets_file_(std::move(targets_file)),
      address_(new QLineEdit(this)),
      key_(new QLineEdit(this)),
      list_(new QListWidget(this)),
      add_(page_button(this, QStringLiteral("添加"), "publish_add", 240, 64)),
      remove_(page_button(this, QStringLiteral("删除"), "publish_remove", 330, 64)),
      start_(page_button(this, QStringLiteral("开始推流"), "publish_start", 240, 174)),
      stop_(page_button(this, QStringLiteral("停止推流"), "publish_stop", 330, 174)) {
    lumo_panel_style(*this);
    page_label(this, QStringLiteral("服务器"), 0);
    page_label(this, QStringLiteral("串流密钥"), 32);
    address_->setObjectName(QStringLiteral("publish_address"));
    address_->setPlaceholderText(QStringLiteral("rtmp://host/app 或 srt://host:port"));
    // One less than the length constant, leaving room for the terminating NUL.
    address_->setMaxLength(LUMO_PUBLISH_URL_LEN - 1);
    address_->setGeometry(70, 0, 340, 26);
    key_->setObjectName(QStringLiteral("publish_key"));
    key_->setEchoMode(QLineEdit::Password);
    key_->setMaxLength(LUMO_PUBLISH_KEY_LEN - 1);
    key_->setGeometry(70, 32, 340, 26);
    list_->setObjectName(QStringLiteral("publish_targets"));
    list_->setGeometry(0, 96, 410, 72);
    connect(add_, &QPushButton::clicked, this, &CSettingPublish::add);
    connect(remove_, &QPushButton::clicked, this, &CSettingPublish::remove_selected);
    connect(start_, &QPushButton::clicked, this, &CSettingPublish::start);
    connect(stop_, &QPushButton::clicked, this, &CSettingPublish::stop);
    reread();
}

void CSettingPublish::reread() {
    std::vector<lumo_publish_target> saved;
    lumo_load_publish_targets(targets_file_, saved);
    std::vector<Row> rows;
    for (const auto& target : saved) {
        Row row{target, lumo_mask_publish_url(lumo_join_publish_url(target.url, target.key)), {}};
        // Status survives a reread when an old row has the same masked URL; with duplicates, the
        // last match wins.
        for (const Row& old : rows_) {
            if (old.masked == row.masked)
                row.status = old.status;
        }
        rows.push_back(std::move(row));
    }
    rows_ = std::move(rows);
    fill_list();
}

void CSettingPublish::add() {
    // Both fields are trimmed, so spaces around a pasted address or key never reach the file.
    const lumo_publish_target target{address_->text().trimmed().toStdString(),
                                     key_->text().trimmed().toStdString()};
    const std::string joined = lumo_join_publish_url(target.url, target.key);
    lumo_publish_url parsed;
    std::string error;
    // The joined URL is checked; a bad one is reported with the parser's text and nothing is kept.
    if (!lumo_parse_publish_url(joined, parsed, error)) {
        lumo_notify(QStringLiteral("推流地址不可用: ") + QString::fromStdString(error), this);
        return;
    }
    rows_.push_back(Row{target, parsed.masked, {}});
    if (!save()) {
        // Popping the new row keeps rows_ equal to the file when saving fails; the input fields
        // are left filled.
        rows_.pop_back();
        lumo_notify(QStringLiteral("推流设置无法保存"), this);
        return;
    }
    address_->clear();
    key_->clear();
    fill_list();
}

void CSettingPublish::remove_selected() {
    const int index = list_->currentRow();
    if (index < 0 || index >= static_cast<int>(rows_.size()))
        return;
    // A copy is kept so a failed save can put the row back at the same index.
    const Row removed = rows_[static_cast<size_t>(index)];
    rows_.erase(rows_.begin() + index);
    if (!save()) {
        rows_.insert(rows_.begin() + index, removed);
        lumo_notify(QStringLiteral("推流设置无法保存"), this);
    }
    // The list is redrawn either way. fill_list keeps the old row number, so after a removal the
    // row that followed the removed one becomes selected when there is one.
    fill_list();
}

bool CSettingPublish::start() {
    // Every target is sent even after a failure; all_started comes last in the && so the send is
    // never skipped by short-circuit.
    bool all_started = true;
    for (const Row& row : rows_) {
        tLUMO_UI_PUBLISH publish{};
        // snprintf with %s cuts a too-long URL or key to the field and always NUL-terminates it.
        std::snprintf(publish.url, sizeof publish.url, "%s", row.target.url.c_str());
        std::snprintf(publish.key, sizeof publish.key, "%s", row.target.key.c_str());
        all_started = bridge_.send_record(LUMO_UI_PUBLISH, publish) == 0 && all_started;
    }
    if (!all_started)
        lumo_notify(QStringLiteral("推流未能开始, 详情见日志"), this);
    return all_started;
}

void CSettingPublish::stop() {
    tLUMO_UI_PUBLISH publish{};
    // Only publish_stop is set and every other field is zero, so no target is named.
    publish.publish_stop = 1;
    bridge_.send_record(LUMO_UI_PUBLISH, publish);
}

void CSettingPublish::show_status(const CServiceNotice& notice) {
    // Other notices, and payloads whose size differs from the status record, are dropped before
    // the copy, so memcpy never reads past the payload.
    if (notice.msg_id != LUMO_UI_PUBLISH_STATUS ||
        notice.payload.size() != static_cast<int>(sizeof(tLUMO_UI_PUBLISH_STATUS))) {
        return;
    }
    tLUMO_UI_PUBLISH_STATUS status;
    std::memcpy(&status, notice.payload.constData(), sizeof status);
    // The status names its target by masked URL; every row with that text gets the new status.
    const std::string masked = field_text(status.url);
    for (Row& row : rows_) {
        if (row.masked == masked)
            row.status = status_text(status);
    }
    fill_list();
}

bool CSettingPublish::save() {
    std::vector<lumo_publish_target> targets;
    for (const Row& row : rows_)
        targets.push_back(row.target);
    // Only targets are saved; masked text and status are rebuilt on reread.
    return lumo_save_publish_targets(targets_file_, targets);
}

void CSettingPublish::fill_list() {
    // The selected row number survives the clear; a number past the new end leaves nothing
    // selected.
    const int current = list_->currentRow();
    list_->clear();
    for (const Row& row : rows_) {
        QString text = QString::fromStdString(row.masked);
        if (!row.status.isEmpty())
            text += QStringLiteral("  ") + row.status;
        list_->addItem(text);
    }
    if (current >= 0 && current < list_->count())
        list_->setCurrentRow(current);
}

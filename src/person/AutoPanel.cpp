/*
 * Drives the auto-person panel and its `bTest` message panel. Port messages go through
 * MessageReceived, which either applies them at once or queues them while busy() or while apply is
 * still running. apply loads the message into the controls and checks the head picture, then calls
 * BuildAutoPerson. BuildAutoPerson, rerun on each sex or body choice, emits personBuilt for the
 * caller to load. save() and discard() hide both panels and pull the next queued message through
 * takeNext, so messages are shown strictly in arrival order.
 */
#include "person/AutoPanel.h"

#include <QComboBox>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace mirra {

// Checks run from cheapest to most costly: empty path, not a regular file, file size, then the
// image header. Only the first failure is reported.
bool HeadPictureUsable(const QString& path, QString* why) {
    const auto fail = [&](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    if (path.isEmpty()) return fail(QStringLiteral("头像图片：未给出"));
    const QFileInfo file(path);
    if (!file.isFile()) return fail(QStringLiteral("头像图片：%1 不是文件").arg(path));
    if (file.size() > 64ll * 1024 * 1024) return fail(QStringLiteral("头像图片：%1 大于 64 MB").arg(path));
    QImageReader reader(path);
    // The size is read from the header before canRead; it can be invalid for formats that do not
    // expose it, and then only the readability check applies.
    const QSize size = reader.size();
    if (!reader.canRead()) return fail(QStringLiteral("头像图片：%1 不是图片").arg(path));
    if (size.isValid() && (size.width() > 16384 || size.height() > 16384))
        return fail(QStringLiteral("头像图片：%1 边长超过 16384 像素").arg(path));
    return true;
}

AutoPanel::AutoPanel(QWidget* parent) : QFrame(parent), measureNames_(ReadPortMeasureNames()) {
    setObjectName(QStringLiteral("PnlAuto"));
    setFrameShape(QFrame::StyledPanel);
    resize(335, 150);

    const auto label = [this](const QString& text, int x, int y) {
        auto* l = new QLabel(text, this);
        l->setGeometry(x, y, 70, 22);
        return l;
    };
    label(QStringLiteral("人物名字："), 8, 8);
    baName = new QLineEdit(QStringLiteral("Lisa"), this);
    baName->setObjectName(QStringLiteral("baName"));
    baName->setGeometry(80, 8, 140, 22);
    baName->setMaxLength(64);

    label(QStringLiteral("性别选择："), 8, 38);
    baSex = new QComboBox(this);
    baSex->setObjectName(QStringLiteral("baSex"));
    baSex->addItems({QStringLiteral("女性"), QStringLiteral("男性")});
    baSex->setCurrentIndex(-1);
    baSex->setGeometry(80, 38, 140, 22);

    label(QStringLiteral("体型选择："), 8, 68);
    baBody = new QComboBox(this);
    baBody->setObjectName(QStringLiteral("baBody"));
    baBody->addItems({QStringLiteral("标准"), QStringLiteral("偏胖"), QStringLiteral("苗条")});
    baBody->setGeometry(80, 68, 140, 22);

    Imghead = new QLabel(this);
    Imghead->setObjectName(QStringLiteral("Imghead"));
    Imghead->setGeometry(228, 8, 100, 100);
    Imghead->setAlignment(Qt::AlignCenter);

    const auto button = [this](const char* name, const QString& text, int x) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, 116, 100, 26);
        return b;
    };
    baParam = button("baParam", QStringLiteral("体型微调"), 8);
    baHead = button("baHead", QStringLiteral("头像微调"), 117);
    baSave = button("baSave", QStringLiteral("保存"), 226);

    // Parented to the panel's parent, not the panel, so place() can put it beside `PnlAuto` and it
    // is not clipped by the panel's frame.
    bTest = new QFrame(parent);
    bTest->setObjectName(QStringLiteral("bTest"));
    bTest->setFrameShape(QFrame::StyledPanel);
    bTest->setToolTip(QStringLiteral("测试信息"));
    bTest->resize(90, 150);
    balbl = new QLabel(bTest);
    balbl->setObjectName(QStringLiteral("balbl"));
    balbl->setGeometry(3, 3, 84, 144);
    balbl->setWordWrap(true);
    balbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    balbl->setTextFormat(Qt::PlainText);

    hide();
    bTest->hide();

    // Any operator edit sets touched_, which makes busy() true so later messages queue instead of
    // overwriting the edit.
    connect(baName, &QLineEdit::textEdited, this, [this] { touched_ = true; });
    connect(baSex, &QComboBox::activated, this, [this](int index) {
        touched_ = true;
        // Combo index 0 is 女性 and maps to sex 2, index 1 is 男性 and maps to sex 1; save() applies
        // the inverse mapping.
        info_.sex = index == 1 ? 1 : 2;
        BuildAutoPerson();
    });
    connect(baBody, &QComboBox::activated, this, [this](int index) {
        // A body choice is ignored until a sex is known, because building needs the sex to find a
        // model row.
        if (info_.sex != 1 && info_.sex != 2) return;
        touched_ = true;
        info_.bodyType = index + 1;
        BuildAutoPerson();
    });
    connect(baParam, &QPushButton::clicked, this, [this] { emit paramRequested(); });
    connect(baHead, &QPushButton::clicked, this, [this] {
        // The head editor only opens on a picture that apply managed to read; the button is also
        // disabled otherwise.
        if (pictureOk_) emit headRequested(info_.headPicture);
    });
    connect(baSave, &QPushButton::clicked, this, [this] { emit saveRequested(); });
}

void AutoPanel::place() {
    if (!parentWidget()) return;
    // With a parent 1000 wide, `PnlAuto` (335 wide) lands at x = 660 and `bTest` (90 wide) at x =
    // 565.
    move(parentWidget()->width() - width() - 5, 5);
    bTest->move(x() - bTest->width() - 5, 5);
}

void AutoPanel::showText(const QString& text, const QStringList& problems) {
    QString shown = text;
    if (!problems.isEmpty()) shown += QStringLiteral("\n\n") + problems.join(u'\n');
    // Appends the number of waiting messages, for example "+2", so the operator sees that more are
    // queued.
    if (!queue_.empty()) shown += QStringLiteral("\n\n+%1").arg(queue_.size());
    balbl->setText(shown);
    bTest->setToolTip(shown);
}

void AutoPanel::showRefused(const QString& reason) {
    place();
    balbl->setText(reason);
    bTest->show();
    bTest->raise();
}

void AutoPanel::MessageReceived(const PortMessage& message) {
    // applying_ queues a message that arrives while apply is still running instead of applying it
    // on top.
    if (busy() || applying_) {
        queue_.push_back(message);
        showText(text_, problems_);
        bTest->show();
        return;
    }
    apply(message);
}

void AutoPanel::apply(const PortMessage& message) {
    applying_ = true;
    // The new message starts untouched; the old person is replaced by an empty one that has only
    // the message's sex.
    touched_ = false;
    info_ = message.info;
    text_ = message.text;
    problems_ = message.problems;
    person_ = THuman();
    person_.sex = info_.sex;

    baName->setText(info_.name);
    baSex->setCurrentIndex(info_.sex == 1 ? 1 : info_.sex == 2 ? 0 : -1);

    QString why;
    pictureOk_ = HeadPictureUsable(info_.headPicture, &why);
    if (pictureOk_) {
        QImageReader reader(info_.headPicture);
        // Decodes the picture already scaled to fit the 100×100 label with its aspect ratio kept,
        // rather than decoding it at full size.
        reader.setScaledSize(reader.size().scaled(Imghead->size(), Qt::KeepAspectRatio));
        const QImage picture = reader.read();
        pictureOk_ = !picture.isNull();
        if (!pictureOk_) why = QStringLiteral("头像图片：%1").arg(reader.errorString());
        Imghead->setPixmap(QPixmap::fromImage(picture));
    }
    if (!pictureOk_) {
        Imghead->clear();
        // A missing picture is not reported as a problem; only a path that was given but could not
        // be used is reported.
        if (!info_.headPicture.isEmpty()) problems_ << why;
    }
    baHead->setEnabled(pictureOk_);

    // The derived type, from 1 to 3, is written back into info_ so later rebuilds use it, and
    // combo index = type − 1.
    info_.bodyType = DeriveBodyType(info_, measureNames_);
    baBody->setCurrentIndex(info_.bodyType - 1);

    place();
    showText(text_, problems_);
    bTest->show();
    show();
    raise();
    bTest->raise();
    // Cleared before building, so messages delivered while personBuilt is being handled are queued
    // only if the operator is busy.
    applying_ = false;
    if (info_.sex == 1 || info_.sex == 2) BuildAutoPerson();
}

void AutoPanel::BuildAutoPerson() {
    if (info_.sex != 1 && info_.sex != 2) return;
    AutoPersonBuild b = mirra::BuildAutoPerson(info_, measureNames_);
    person_ = std::move(b.person);
    // Build problems go into a copy, so rebuilding after each sex or body change does not pile
    // them up in problems_.
    QStringList problems = problems_;
    problems << b.problems;
    showText(text_, problems);
    if (person_.model >= 1) emit personBuilt(person_);
}

void AutoPanel::setEditing(bool editing) {
    editing_ = editing;
    // Opening an editor also sets touched_, so the person stays protected after the editor closes,
    // until save or discard.
    if (editing) touched_ = true;
}

AutoSaveResult AutoPanel::save(const std::vector<std::pair<int, double>>& sliders, const QString& hairKey, const QString& headKey) {
    THuman p = person_;
    // Reads the sex from the combo, not from info_, so the operator's last choice wins; −1 when
    // nothing is selected, which SaveAutoPerson refuses.
    p.sex = baSex->currentIndex() == 1 ? 1 : baSex->currentIndex() == 0 ? 2 : -1;
    // An empty slider list keeps the measures from the last build.
    if (!sliders.empty()) p.measures = sliders;
    AutoSaveResult r = SaveAutoPerson(p, baName->text(), hairKey, headKey);
    if (r.nameProblem) baName->setFocus();
    if (r.saved) {
        hide();
        bTest->hide();
        touched_ = editing_ = false;
        takeNext();
    }
    return r;
}

void AutoPanel::discard() {
    touched_ = editing_ = false;
    hide();
    bTest->hide();
    takeNext();
}

void AutoPanel::takeNext() {
    if (queue_.empty()) return;
    // The message is moved out of the queue before apply, so showText counts only the messages
    // still waiting.
    PortMessage next = std::move(queue_.front());
    queue_.pop_front();
    apply(next);
}

}  // namespace mirra

// The main window's online content: the content site's catalog pages (`web1` garments, `web`
// hairstyles in `sOnline`; `web2D`, `web3D` in the background panel; `webHead` in the head
// editor), the item installer fed by finished page loads and by items handed over from other
// processes, its gauge `pro1`, the installed item's tile put on, and the link buttons.

#include "MainForm.h"

#include "catalog/CatalogFiles.h"
#include "catalog/CatalogPanel.h"
#include "catalog/TileWidgets.h"
#include "catalog/Wardrobe.h"
#include "face/HeadEditor.h"
#include "online/Descriptors.h"
#include "online/OnlineInstaller.h"
#include "online/OnlineSettings.h"
#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "platform/SceneView.h"
#include "platform/WebPage.h"
#include "scene/CharacterScene.h"
#include "stage/Backgrounds.h"
#include "stage/BackgroundStage.h"
#include "stage/ScenePanel.h"
#include "tryon/FlatTryOnPanel.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace mirra {

namespace {

void Warn(const QString& text) { DialogService::instance().message(QStringLiteral("提示"), text, MessageIcon::Warning); }

// Lower-case lookup key from folder and name: "Cloth/" + "Coat" gives "cloth/coat".
QString Key(const QString& Folder, const QString& Name) { return (Folder + Name).toLower(); }

// The catalog record of an installed item: its one-item descriptor written, read back and deleted.
// Nothing (and a message naming the item) when it cannot be described.
template <class Record>
std::optional<Record> ReadInstalled(QString (*write)(const QString&, const QString&, QString*),
                                    std::optional<Record> (*read)(const QString&), const QString& Folder, const QString& Name,
                                    const char* what) {
    QString why;
    const QString descriptor = write(Folder, Name, &why);
    // An empty descriptor path means writing failed, with the reason in why.
    const std::optional<Record> record = descriptor.isEmpty() ? std::nullopt : read(descriptor);
    // The descriptor is temporary: deleted whether or not it could be read.
    if (!descriptor.isEmpty()) QFile::remove(descriptor);
    if (!record)
        Warn(QStringLiteral("无法读取%1说明：").arg(QString::fromUtf8(what)) + QDir::toNativeSeparators(ResolvePath(Folder + Name)) +
             QStringLiteral(".ini\n") + (why.isEmpty() ? QStringLiteral("说明文件缺失或已损坏") : why));
    return record;
}

}  // namespace

void Tmain_form::buildOnline() {
    installer_ = new OnlineInstaller(this);
    // Every link and online page opens through this hook.
    openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    // The catalog bar: "在线服饰" (the site's pages) and "本地服饰" (the catalogs on disk, shown first).
    auto* catalogLayout = qobject_cast<QVBoxLayout*>(sbCloth->parentWidget()->layout());
    auto* barLayout = new QHBoxLayout(sbCloth);
    barLayout->setContentsMargins(0, 0, 0, 0);
    sbClothBar = new QTabBar(sbCloth);
    sbClothBar->setObjectName(QStringLiteral("sbClothBar"));
    sbClothBar->addTab(QStringLiteral("在线服饰"));
    sbClothBar->addTab(QStringLiteral("本地服饰"));
    // Set before the currentChanged connection below, so no sbClothChange runs at start-up.
    sbClothBar->setCurrentIndex(1);
    barLayout->addWidget(sbClothBar);
    barLayout->addStretch(1);
    sbCloth->show();
    sOnline = new QTabWidget(sbCloth->parentWidget());
    sOnline->setObjectName(QStringLiteral("sOnline"));
    // Each tab page gets an empty zero-margin layout that webPage() fills with a browser on first
    // use.
    for (const char* caption : {"服装", "发型"}) {
        auto* page = new QWidget(sOnline);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        sOnline->addTab(page, QString::fromUtf8(caption));
    }
    sOnline->hide();
    // When the catalog column's layout is not a QVBoxLayout, sOnline stays unplaced.
    if (catalogLayout) catalogLayout->insertWidget(catalogLayout->indexOf(sbCloth) + 1, sOnline, 1);
    connect(sbClothBar, &QTabBar::currentChanged, this, &Tmain_form::sbClothChange);
    connect(sOnline, &QTabWidget::currentChanged, this, &Tmain_form::sOnlineChange);
    // The background panel asks for the 2D or 3D background page inside its own container.
    PnlScene->showOnlinePage = [this](bool threeD, QWidget* page) {
        if (WebPage* web = webPage(threeD ? kBrowser3D : kBrowser2D, page)) web->load(QUrl(BackgroundPageUrl(threeD)));
    };

    // The gauge of downloads and installs.
    connect(installer_, &OnlineInstaller::started, this, [this](const QString& name, bool downloading) {
        // The item name, lower-cased, finds the browser whose page asked for it; -1 means no page
        // did, e.g. an item handed over through InstallPendingItem, which gets the download text
        // naming the item.
        const int browser = requestBrowser_.value(name.toLower(), -1);
        pro1->setRange(0, 100);
        pro1->setValue(0);
        pro1->setFormat(downloading ? (browser < 0 ? QStringLiteral("正在从服务器下载\"") + name + QStringLiteral("“信息 ，请稍等... %p%")
                                                   : QStringLiteral("正在从服务器检索，请稍等... %p%"))
                                    : QStringLiteral("正在加载\"") + name + QStringLiteral("“的信息 ，请稍等..."));
        // Gauge over the background panel for background pages, else centred on the 3D viewer.
        if (browser == kBrowser2D || browser == kBrowser3D)
            pro1->move(PnlScene->mapTo(this, QPoint(0, PnlScene->height() / 2)));
        else
            pro1->move(viewer_body->mapTo(this, QPoint((viewer_body->width() - pro1->width()) / 2, (viewer_body->height() - pro1->height()) / 2)));
        pro1->show();
        pro1->raise();
    });
    connect(installer_, &OnlineInstaller::progress, this, [this](qint64 bytes, qint64 total) {
        // With an unknown total (0 or less) the value stays put; 512 of 2048 bytes gives 25,
        // capped at 100.
        if (total > 0) pro1->setValue(int(std::min<qint64>(100, bytes * 100 / total)));
    });
    connect(installer_, &OnlineInstaller::finished, this, [this] { pro1->hide(); });
    connect(installer_, &OnlineInstaller::failed, this, [](const QString& message) { Warn(QStringLiteral("在线素材没有装好：") + message); });
    connect(installer_, &OnlineInstaller::installed, this, &Tmain_form::installOnlineItem);
    connect(installer_, &OnlineInstaller::handTo2DTryOn, this, &Tmain_form::HandTo2DTryOn);

    // Link buttons: help and support, the site's home page.
    auto* sys = new QWidget(PnlRight);
    sys->setObjectName(QStringLiteral("Pnlsys"));
    auto* row = new QHBoxLayout(sys);
    row->setContentsMargins(4, 2, 4, 2);
    // The href is never read: any link in the caption opens the home page.
    auto* caption = new QLabel(QStringLiteral("<a style=\"color:#9ecbff\" href=\"home\">Lumo网站 3D试衣间</a>"), sys);
    caption->setObjectName(QStringLiteral("bscp"));
    connect(caption, &QLabel::linkActivated, this, [this] { openUrl(QUrl(HomePageUrl())); });
    row->addWidget(caption);
    row->addStretch(1);
    const struct {
        const char* name;
        const char* text;
        const char* hint;
        bool support;
    } links[] = {
        {"blumo", "Lumo", "访问Lumo网站选择更多的发型、衣服等来装扮它", false},
        {"sys4", "在线升级", "在线升级", false},
        {"bsSkinSpeedButton40", "技术支持", "技术支持", true},
        {"sys0", "帮助", "帮助", true},
    };
    for (const auto& l : links) {
        auto* b = new QToolButton(sys);
        b->setObjectName(QString::fromLatin1(l.name));
        b->setText(QString::fromUtf8(l.text));
        b->setToolTip(QString::fromUtf8(l.hint));
        // Copied so each lambda holds its own flag, not a reference into the table.
        const bool support = l.support;
        connect(b, &QToolButton::clicked, this, [this, support] { openUrl(QUrl(support ? SupportPageUrl() : HomePageUrl())); });
        row->addWidget(b);
    }
    if (auto* right = qobject_cast<QVBoxLayout*>(PnlRight->layout())) right->addWidget(sys);
}

WebPage* Tmain_form::webPage(int browser, QWidget* container) {
    // One page per browser id, made on first request; later calls ignore container and return the
    // cached page.
    if (auto it = webPages_.find(browser); it != webPages_.end()) return it->second;
    QString why;
    WebPage* page = CreateWebPage(container, &why);
    if (!page) {
        // A failed creation adds its note once per container; later failures return null without
        // another label.
        if (container->findChild<QLabel*>(QStringLiteral("webUnavailable"))) return nullptr;
        auto* note = new QLabel(QStringLiteral("无法打开在线素材：") + why, container);
        note->setObjectName(QStringLiteral("webUnavailable"));
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignCenter);
        if (container->layout()) container->layout()->addWidget(note);
        return nullptr;
    }
    // Indexed by browser id, so ids must lie in 0..7.
    static const char* const names[] = {"web", "web1", "web2", "web3", "web4", "web2D", "web3D", "webHead"};
    page->widget()->setObjectName(QString::fromLatin1(names[browser]));
    if (container->layout()) container->layout()->addWidget(page->widget());
    // Only loads that succeed are checked for an item address.
    page->loadFinished = [this, browser](const QUrl& url, bool ok) {
        if (ok) webDocumentComplete(browser, url);
    };
    webPages_[browser] = page;
    return page;
}

void Tmain_form::webDocumentComplete(int browser, const QUrl& address) {
    // Addresses outside the content folder, or not naming an item, stop here.
    const auto item = ParseItemAddress(address.toString(), ContentFolderUrl());
    if (!item) return;  // a catalog page, or no item of the content folder
    // Stored under the bare name, which the gauge looks up, and under folder plus name.
    requestBrowser_.insert(item->Name.toLower(), browser);
    requestBrowser_.insert(Key(item->Folder, item->Name), browser);
    // The installer is given the whole address, not the parsed item.
    installer_->request(address.toString());
}

bool Tmain_form::InstallPendingItem() {
    const QString path = PendingItemPath;
    // No pending item: nothing requested.
    if (path.isEmpty()) return false;
    // Drops any page entry for this name, e.g. "a/b/Coat" removes "coat", so the gauge shows the
    // text naming the item.
    requestBrowser_.remove(path.section(u'/', -1).toLower());
    return installer_->requestPath(path);
}

void Tmain_form::installOnlineItem(int kind, const QString& Folder, const QString& Name, const QString&) {
    // A kind matching no case does nothing.
    switch (ItemKind(kind)) {
        case ItemKind::Garment:
            if (const auto record = ReadInstalled(WriteGarmentDescriptor, ReadGarmentDescriptor, Folder, Name, "服装")) {
                TFrameCloth* tile = catalogs_->AddGarmentTile(*record);
                // CurrentModelSelection[0] == 1 is the same test sOnlineChange uses for the male
                // pages.
                ClothPageUrl = GarmentPageUrl(CurrentModelSelection[0] == 1);
                // Clicking the new tile puts the item on, as a user click would.
                tile->click();
                // A garment put on in 3D leaves the flat try-on.
                if (!Pnl2D->ThreeDMode) Pnl2D->Show2DPanel(false);
            }
            return;
        case ItemKind::Accessory:
            if (const auto record = ReadInstalled(WriteAccessoryDescriptor, ReadAccessoryDescriptor, Folder, Name, "配饰"))
                catalogs_->AddAccessoryTile(*record)->click();
            return;
        case ItemKind::Hairstyle:
            if (const auto record = ReadInstalled(WriteHairDescriptor, ReadHairDescriptor, Folder, Name, "发型"))
                catalogs_->AddHairTile(*record)->click();
            return;
        case ItemKind::HeadPicture: {
            const QString picture = ResolvePath(Folder + Name + QStringLiteral(".bmp"));
            // A head picture is used only if its .bmp exists.
            if (!QFile::exists(picture)) return;
            headEditor_->PnlHeadOnline->hide();
            headEditor_->LoadPhotoFile(picture);
            return;
        }
        case ItemKind::Background2D:
        case ItemKind::Background3D: {
            const int b = ItemKind(kind) == ItemKind::Background2D ? kBrowser2D : kBrowser3D;
            const int index = backgrounds_.RegisterBackground(b, Folder, Name);
            // A negative index means the background was not registered.
            if (index < 0) return;
            // Grids are synced first so the new index exists when selected.
            PnlScene->syncGrids();
            if (b == kBrowser2D)
                backStage_->V2ImageSelect(index);
            else
                backStage_->V3ImageSelect(index);
            return;
        }
    }
}

void Tmain_form::HandTo2DTryOn(const QString& Folder, const QString& Name, int garmentType) {
    // In 3D mode the garments worn go along, quietly, into their slots' layers; slot 6, hidden
    // slots and slots without a hint are skipped.
    if (Pnl2D->ThreeDMode) {
        // What the person wears goes along, each garment into the layer of its slot.
        for (int t = 1; t <= kGarmentSlots; ++t) {
            if (t == 6 || !scene_->pant(t).visible() || scene_->pant(t).hint.isEmpty()) continue;
            Pnl2D->Load2DGarment(Folder + scene_->pant(t).hint, t, /*quiet=*/true);
        }
    }
    // The handed item is loaded last and not quietly, so it takes its own layer.
    Pnl2D->Load2DGarment(Folder + Name, garmentType);
    // Side pictures are drawn when none exist yet or they are stale.
    if (Pnl2D->BodyViewName.isEmpty() || bodyViewsStale_) CaptureBodyViews();
    Pnl2D->Show2DPanel(true, Pnl2D->sidePicturePath(1));
}

void Tmain_form::sbClothChange(int section) {
    if (section == 0) {
        sSelf->hide();
        sOnline->show();
        // setCurrentIndex emits only on a change, so the explicit call below makes the garment
        // page load even when it was already current.
        sOnline->setCurrentIndex(0);
        sOnlineChange(0);
    } else {
        sOnline->hide();
        sSelf->show();
    }
    // Each switch hides every garment slot except 6.
    for (int t = 1; t <= kGarmentSlots; ++t)
        if (t != 6) scene_->pant(t).setVisible(false);
}

void Tmain_form::sOnlineChange(int page) {
    // A hidden widget loads nothing.
    if (!sOnline->isVisible()) return;
    const bool male = CurrentModelSelection[0] == 1;
    if (page == 0) {
        if (WebPage* web = webPage(kBrowserGarment, sOnline->widget(0))) web->load(QUrl(GarmentPageUrl(male)));
    } else if (WebPage* web = webPage(kBrowserHair, sOnline->widget(1))) {
        web->load(QUrl(HairstylePageUrl(male)));
    }
}

void Tmain_form::showHeadPage(QWidget* panel) {
    if (WebPage* web = webPage(kBrowserHead, panel)) web->load(QUrl(HeadPageUrl()));
}

}  // namespace mirra

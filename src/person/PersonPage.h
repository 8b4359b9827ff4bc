#pragma once
// The person page `Vperson`: stored persons ("已建人物", grid `VHuman`) and scanned persons
// ("扫描人物", grid `VScan`) as thumbnails. The page turns clicks into signals and store calls;
// the main window loads what is chosen.

#include "catalog/Records.h"

#include <QFrame>
#include <QImage>
#include <QMenu>
#include <QScrollArea>
#include <QTabWidget>
#include <vector>

class QLabel;
class QPushButton;

namespace mirra {

// A thumbnail picture read at the size it is shown (`box`, aspect kept); null when the file is
// missing or no picture.
QImage ReadThumbnailPicture(const QString& path, QSize box);

// One thumbnail: the picture, its caption below, and for stored persons the delete button.
class PersonThumbnail : public QFrame {
    Q_OBJECT
public:
    PersonThumbnail(int index, QSize size, const QString& caption, QWidget* parent);

    void setPicture(QImage picture, bool placeholder);
    void setSelected(bool selected);
    void setCaptionRed(bool red);
    bool captionRed() const { return red_; }
    bool placeholder() const { return placeholder_; }
    const QImage& picture() const { return picture_; }
    void resizeTo(QSize size);

    const int index;
    QLabel* caption = nullptr;
    QPushButton* deleteButton = nullptr;  // `ld<index>`; stored persons only
    QString objPath;                      // scanned persons: the body file

signals:
    void clicked(int index);
    void rightClicked(int index);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QImage picture_;
    bool placeholder_ = false;
    bool selected_ = false;
    bool red_ = false;
};

class PersonPage : public QTabWidget {
    Q_OBJECT
public:
    explicit PersonPage(QWidget* parent = nullptr);

    // Page 0 shows `persons` in `VHuman`; page 1 lists every "body\*.obj" in `VScan` (`persons`
    // unused). Earlier thumbnails are removed.
    void FillPersonList(int page, const std::vector<THuman>& persons);
    // The selected thumbnail of `VHuman`, -1 when none.
    int selectedPerson() const { return selected_; }
    // The captions take this font (that of the label `bt`).
    void setCaptionFont(const QFont& font);

    QScrollArea* VHuman = nullptr;
    QScrollArea* VScan = nullptr;
    QMenu* PopHuman = nullptr;
    QAction* MenuItem3 = nullptr;  // "修改"
    QAction* N2 = nullptr;         // "删除"
    QAction* N4 = nullptr;         // "设置为默认人物"

    const std::vector<PersonThumbnail*>& thumbnails(int page) const { return page == 0 ? humans_ : scans_; }
    const std::vector<THuman>& persons() const { return persons_; }

    // Handlers.
    void VHumanImageSelect(int index);
    void VScanImageSelect(int index);
    void VpersonChange(int page);
    void MenuItem3Click();
    void N2Click();
    void N4Click();
    // Asks, then deletes person `index` (0-based); `VHuman` is refilled by whoever handles
    // personsChanged(), else from the store.
    void DeletePerson(int index);
    // Makes the name of person `index` the default and recolours the captions.
    void SetDefaultPerson(int index);

signals:
    void personChosen(int index);
    void scanChosen(const QString& objPath);
    void modifyRequested(int index);
    void personsChanged();
    void deleteStarting();
    void pageFillRequested(int page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clear(std::vector<PersonThumbnail*>& thumbs);
    QSize thumbnailSize(QScrollArea* area) const;
    void layOut(QScrollArea* area, std::vector<PersonThumbnail*>& thumbs);
    void recolour();
    void select(int index);
    QImage placeholderPicture(QSize box);

    std::vector<THuman> persons_;
    std::vector<PersonThumbnail*> humans_, scans_;
    int selected_ = -1;
    int humanFills_ = 0;
    QFont captionFont_;
    bool haveCaptionFont_ = false;
};

}  // namespace mirra

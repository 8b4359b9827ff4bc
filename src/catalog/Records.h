#pragma once
// Catalog records as read from the catalog files.

#include <QString>
#include <QStringList>
#include <vector>

namespace mirra {

struct tSizeContent {
    int kind = 0;
    QString name;
    int upper = 0;
    int lower = 0;
};

struct tSizeType {
    QString name;
    int consCount = 0;
    std::vector<tSizeContent> cons;
};

struct TCloth {
    int origin = 0;  // 0 local catalog, 1 home-made catalog
    QString keyname;
    int index = 0;  // catalog index (section number - 1)
    QString caption, url, hint;
    QString icon, model, avi;  // absolute paths
    int spec = 20, nor = 150, render = 0;
    QStringList renderColors;
    QStringList images;  // absolute paths; images[0] is the default texture
    QString defaultImage;
    int imageType = 1;  // mapping mode: 1 normal, 2 transparent, 3 normal
    QStringList sources;
    QString defaultSource;
    int status = 1, sex = 1, clothType = 1;
    std::vector<tSizeType> sizes;
    int stype = 1;
    QStringList depts;
    std::vector<QStringList> items, itemValues;
};

struct THair {
    QString keyname, caption, url, icon, model, image, imageTrans;
    int status = 2, sex = 1, hairType = 1;
    QString size;
    int stype = 1;
};

struct TPeishi {
    QString keyname, caption, url, icon, model, image;
    int item = 1;  // accessory category
    int status = 2, sex = 1;
    QString size;
    int stype = 1;
};

struct TPeishiType {
    int number = 0;
    QString caption, folder;
    int high = 1;
};

struct THead {
    QString keyname;
    int index = 0;
    QString caption, url, icon, model, image;
    int status = 2, sex = 1, headType = 1;
    QString size;
    int stype = 1;
};

struct TModelInstant {
    QString caption;
    int sex = 1;
    QString image;     // tile picture, absolute
    QString file3ds;   // body container, absolute
    QString image3ds;  // body texture, relative to the program folder
    int row = 0;
    std::vector<std::pair<int, double>> values;  // (parameter number, default value)
};

struct TCaculate {
    int index = 0;
    QString name;
};

struct tItemClass {
    int number = 0;
    QString name;
    float min = 0, max = 0, defaultValue = 0, dis = 0;
    int type = 1, caltype = 1;
    std::vector<int> depts, others;
    int xTwo = 1;
    std::vector<float> zvalues, xvalues;
    int discount = 0;
    std::vector<int> disList;
};

struct TModelClass {
    int sex = 1;
    int departmentCount = 0;
    QStringList departments;
    int itemCount = 0;
    std::vector<tItemClass> items;
};

struct THuman {
    int sex = 2;
    QString name = QStringLiteral("standard");
    int standard = 0;
    QString headKey, hairKey, bodyTexture;
    int weight = 60, height = 168;
    int model = 1;
    int measureCount = 0;
    std::vector<std::pair<int, double>> measures;
};

}  // namespace mirra

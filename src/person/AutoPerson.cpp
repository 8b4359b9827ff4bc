/*
 * Turns a parsed port message into a stored person. The measure names from the settings map each
 * message measure to a body slider by name. The body type comes from the message or from hip and
 * waist. StandardModelRow picks the model row, BuildAutoPerson starts from that row's slider
 * values and moves them to the message's measures, and SaveAutoPerson validates the name, sex,
 * model and head picture before appending to the person store.
 */
#include "person/AutoPerson.h"

#include "catalog/CatalogFiles.h"
#include "person/PersonStore.h"
#include "platform/Ini.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <exception>

namespace mirra {

QStringList ReadPortMeasureNames() {
    QStringList names;
    // Reading stops at the first empty key, so Measure1 and Measure3 without Measure2 yields only
    // Measure1's name.
    for (int k = 1; k <= kMaxPortMeasures; ++k) {
        const QString name = SettingValue(QStringLiteral("Port"), QStringLiteral("Measure%1").arg(k), {});
        if (name.isEmpty()) break;
        names << name;
    }
    if (names.isEmpty())
        names = {QStringLiteral("胸围"), QStringLiteral("下胸围"), QStringLiteral("臀围"), QStringLiteral("腰围")};
    return names;
}

int DeriveBodyType(const tSocketInfo& info, const QStringList& measureNames) {
    if (info.bodyType >= 1 && info.bodyType <= 3) return info.bodyType;
    const auto measure = [&](const QString& name) -> float {
        const qsizetype k = measureNames.indexOf(name);
        // A measure is missing when its name is not configured, its index is past the message's
        // list, or it was sent as −1 (not given).
        return k >= 0 && size_t(k) < info.measures.size() ? info.measures[size_t(k)] : -1.0f;
    };
    const float hip = measure(QStringLiteral("臀围")), waist = measure(QStringLiteral("腰围"));
    if (hip < 0 || waist < 0) return 1;
    const float d = hip - waist;
    // Hip 96 and waist 76 give d = 20, so slim (3); hip 90 and waist 85 give d = 5, so plump (2);
    // d = 12 gives standard (1).
    if (d >= 18) return 3;
    if (d < 8) return 2;
    return 1;
}

int StandardModelRow(int sex, int bodyType) {
    IniFile ini(ResolvePath(QStringLiteral("model\\ini\\models.ini")));
    IniReadBatch batch(ini);
    // The section count defaults to 2, and numbered sections that do not exist are skipped.
    const int count = ReadSectionCount(ini, QStringLiteral("type"), QStringLiteral("count"), 2, QStringLiteral("type"));
    int standard = 0, first = 0;
    for (int n = 1; n <= count; ++n) {
        const QString s = QStringLiteral("type%1").arg(n);
        if (!ini.sectionExists(s) || ini.readInteger(s, QStringLiteral("sex"), 1) != sex) continue;
        const int type = ini.readInteger(s, QStringLiteral("bodytype"), 1);
        // An exact sex and body-type match wins immediately; otherwise the first standard row of
        // that sex is kept, and failing that the sex's first row.
        if (type == bodyType) return n;
        if (type == 1 && !standard) standard = n;
        if (!first) first = n;
    }
    return standard ? standard : first;
}

AutoPersonBuild BuildAutoPerson(const tSocketInfo& info, const QStringList& measureNames) {
    AutoPersonBuild b;
    THuman& p = b.person;
    p.sex = info.sex;
    p.name = info.name;
    p.model = StandardModelRow(info.sex, DeriveBodyType(info, measureNames));
    p.measureCount = 0;
    // Without a model row the person is returned with no measures and measureCount 0; callers see
    // model < 1 and do not use it.
    if (p.model < 1) {
        b.problems << QStringLiteral("没有性别 %1 的标准模特").arg(info.sex);
        return b;
    }

    // The sliders of the sex's body model, at the model row's values.
    std::vector<tItemClass> sliders;
    // Takes the sliders of the first body model whose sex matches; if none matches the list is
    // empty and every measure is reported as unknown.
    for (const TModelClass& c : ReadBodyModels())
        if (c.sex == info.sex) {
            sliders = c.items;
            break;
        }
    // The row reader's callback answers every query with this sex's slider count.
    const std::vector<TModelInstant> models = ReadModels([&](int) { return int(sliders.size()); });
    // Model rows are 1-based; a row number past the list leaves the measures to the slider
    // defaults below.
    if (size_t(p.model) <= models.size()) {
        const TModelInstant& m = models[size_t(p.model - 1)];
        p.bodyTexture = m.image3ds;
        for (const auto& [k, v] : m.values) p.measures.emplace_back(k, v);
    }
    // Pads with slider defaults, keys 1-based, so that position k in measures is slider k; the
    // assignment below relies on this alignment.
    for (size_t k = p.measures.size(); k < sliders.size(); ++k) p.measures.emplace_back(int(k + 1), sliders[k].defaultValue);

    for (size_t j = 0; j < info.measures.size(); ++j) {
        const float cm = info.measures[j];
        // Negative marks a measure the message did not give; that slider keeps its model value.
        if (cm < 0) continue;
        if (j >= size_t(measureNames.size())) {
            b.problems << QStringLiteral("第 %1 项尺寸：mirra.ini [Port] 中没有对应的参数").arg(j + 1);
            continue;
        }
        const auto slider = std::find_if(sliders.begin(), sliders.end(), [&](const tItemClass& s) { return s.name == measureNames[j]; });
        if (slider == sliders.end()) {
            b.problems << QStringLiteral("第 %1 项尺寸：体型参数中没有“%2”").arg(j + 1).arg(measureNames[j]);
            continue;
        }
        // Centimetres become tenths: 88.5 cm gives 885.
        double tenths = double(Round(cm * 10.0f));
        // Clamping only applies when the slider has a real range. With min 600 and max 1200, 130
        // cm (1300) is clamped to 1200 and reported as 60–120 cm, taking 120.
        if (slider->max > slider->min && (tenths < slider->min || tenths > slider->max)) {
            tenths = std::clamp(tenths, double(slider->min), double(slider->max));
            b.problems << QStringLiteral("第 %1 项尺寸：%2 %3 厘米超出 %4-%5 厘米，取 %6 厘米")
                              .arg(j + 1)
                              .arg(measureNames[j])
                              .arg(double(cm))
                              .arg(double(slider->min) / 10)
                              .arg(double(slider->max) / 10)
                              .arg(tenths / 10);
        }
        p.measures[size_t(slider - sliders.begin())].second = tenths;
    }
    p.measureCount = int(p.measures.size());
    return b;
}

AutoSaveResult SaveAutoPerson(THuman person, const QString& name, const QString& hairKey, const QString& headKey) {
    AutoSaveResult r;
    const QString trimmed = name.trimmed();
    // The order of checks decides which single message the operator sees: empty name, duplicate
    // name, sex, model, then head picture.
    if (trimmed.isEmpty()) {
        r.nameProblem = true;
        r.message = QStringLiteral("名字不能为空，谢谢.");
        return r;
    }
    try {
        for (const THuman& h : ReadPersons())
            if (h.name == trimmed) {
                r.nameProblem = true;
                r.message = QStringLiteral("名字重复，请重新输入，谢谢.");
                return r;
            }
        if (person.sex != 1 && person.sex != 2) {
            r.message = QStringLiteral("还未选择性别，谢谢.");
            return r;
        }
        person.name = trimmed;
        person.hairKey = hairKey;
        person.headKey = headKey;
        person.measureCount = int(person.measures.size());
        if (person.model < 1) {
            r.message = QStringLiteral("保存失败：没有这个人物的模特。");
            return r;
        }
        // The person list shows the head's picture: a head made from a photo must have one.
        if (!QFileInfo(ResolvePath(PersonPicturePath(person))).isFile() && headKey.startsWith(QStringLiteral("tmp"))) {
            r.message = QStringLiteral("保存失败：头像图片 %1 不存在。").arg(PersonPicturePath(person));
            return r;
        }
        AppendPerson(person);
    } catch (const std::exception& e) {
        r.message = QStringLiteral("保存失败：%1").arg(QString::fromLocal8Bit(e.what()));
        return r;
    }
    r.saved = true;
    r.message = QStringLiteral("已成功保存，您可通过已有人物列表察看，谢谢.");
    return r;
}

}  // namespace mirra

/*
 * Applies each add, change or delete of a basic expression or an expression action as one batched
 * write of the ini file at iniPath_. FacList or ExList is updated only after that write returns
 * without an exception. Each call first checks its input and returns a refused ExpressionEdit
 * carrying the message to show; write() turns a thrown std::exception into an error edit. Entries
 * live in sections "fac<n>" and "ex<n>", counted by the "count" key of "faclist" and "exlist", so
 * a deletion moves every later section down by one and rewrites the count. Deleting a basic
 * expression also settles the players first and renumbers the actions' references to it.
 */
#include "expression/ExpressionLibrary.h"

#include "expression/ExpressionPlayer.h"
#include "platform/Ini.h"
#include "platform/Numbers.h"

#include <cmath>
#include <exception>

namespace mirra {

namespace {

// Caption of most refusals; the selection refusals for basic expressions go out with an empty
// caption instead.
const QString kPrompt = QStringLiteral("提示");
// Quote mark placed around names and texts inside the messages.
const QChar Q = u'"';

// A not-done edit with the default information icon; only write() returns the error icon.
ExpressionEdit refused(const QString& caption, const QString& message) { return {false, caption, message}; }

QString facSection(int n) { return QStringLiteral("fac%1").arg(n); }
QString exSection(int n) { return QStringLiteral("ex%1").arg(n); }

// Section "fac" + n anew; "index" only for entries moved down after a deletion.
void writeFac(IniFile& ini, int n, const tFac& f, bool withIndex) {
    const QString sec = facSection(n);
    // Erasing first drops keys that an earlier, longer entry left behind: a section that had count
    // 5 and now gets 3 would otherwise keep fap3 and fap4.
    ini.eraseSection(sec);
    if (withIndex) ini.writeInteger(sec, QStringLiteral("index"), f.index);
    ini.writeString(sec, QStringLiteral("name"), f.name);
    ini.writeInteger(sec, QStringLiteral("count"), f.count);
    ini.writeInteger(sec, QStringLiteral("systype"), f.systype);
    // Reads faps up to f.count, which every caller sets to faps.size().
    for (int j = 0; j < f.count; ++j) ini.writeInteger(sec, QStringLiteral("fap%1").arg(j), f.faps[size_t(j)]);
}

// For an action, each item j is written as fac<j> (its basic expression number) and ter<j> (its
// duration in tenths); the loop flag cur is stored as the string "1" or "0".
void writeEx(IniFile& ini, int n, const tFacListItem& x, bool withIndex) {
    const QString sec = exSection(n);
    ini.eraseSection(sec);
    if (withIndex) ini.writeInteger(sec, QStringLiteral("index"), x.index);
    ini.writeString(sec, QStringLiteral("cur"), x.cur ? QStringLiteral("1") : QStringLiteral("0"));
    ini.writeString(sec, QStringLiteral("name"), x.name);
    ini.writeInteger(sec, QStringLiteral("count"), x.count);
    for (int j = 0; j < x.count; ++j) {
        ini.writeInteger(sec, QStringLiteral("fac%1").arg(j), x.items[size_t(j)].fac);
        ini.writeInteger(sec, QStringLiteral("ter%1").arg(j), x.items[size_t(j)].ter);
    }
}

}  // namespace

// A done edit, or a refusal with no message, shows nothing.
void ExpressionEdit::show() const {
    if (!done && !message.isEmpty()) DialogService::instance().message(caption, message, icon);
}

ExpressionLibrary::ExpressionLibrary(HeadModel& model, QString iniPath, ExpressionPlayers* players)
    : model_(model), iniPath_(std::move(iniPath)), players_(players) {}

template <class Write>
ExpressionEdit ExpressionLibrary::write(Write&& fill) {
    // A fresh IniFile is opened for each change, and the fill runs between beginBatch and
    // endBatch. Any std::exception comes back as an error edit carrying e.what(), and the callers
    // then leave the lists unchanged.
    try {
        IniFile ini(iniPath_);
        ini.beginBatch();
        fill(ini);
        ini.endBatch();
    } catch (const std::exception& e) {
        return {false, kPrompt, QStringLiteral("保存表情失败：") + QString::fromLocal8Bit(e.what()), MessageIcon::Error};
    }
    return {};
}

void ExpressionLibrary::settlePlayers() {
    if (!players_) return;
    players_->sequencer().cancel();  // a looping action would start its players again
    players_->SettleExpressions();
}

// A name made only of spaces counts as no name; the name is checked before the content.
ExpressionEdit ExpressionLibrary::CheckBasic(const QString& name, const std::vector<int32_t>& faps) {
    if (name.trimmed().isEmpty()) return refused(kPrompt, QStringLiteral("未对基本表情命名."));
    if (faps.empty()) return refused(kPrompt, QStringLiteral("基本表情内容为空."));
    return {};
}

ExpressionEdit ExpressionLibrary::CheckAction(const QString& name, const std::vector<tFacListEntry>& items) {
    if (name.trimmed().isEmpty()) return refused(kPrompt, QStringLiteral("未对表情动作命名."));
    if (items.empty()) return refused(kPrompt, QStringLiteral("表情内容为空."));
    // The first item outside 1…kMaxTenths is reported: ter 0 is shown as "0.0", ter 36001 as
    // "3600.1".
    for (const tFacListEntry& item : items)
        if (item.ter < 1 || item.ter > kMaxTenths) return BadDuration(FormatSeconds(item.ter));
    return {};
}

ExpressionEdit ExpressionLibrary::BadDuration(const QString& text) {
    // The upper bound in the message is kMaxTenths / 10 seconds, that is 3600.
    return refused(kPrompt, QStringLiteral("持续时间") + Q + text + Q + QStringLiteral("不是有效的秒数（0.1～%1秒）.").arg(kMaxTenths / 10));
}

std::optional<int> ExpressionLibrary::ParseDuration(const QString& text) {
    QString t = text.trimmed();
    if (t.endsWith(u'秒')) t.chop(1);
    bool ok = false;
    const double seconds = ParseReal(t, &ok);
    if (!ok) return std::nullopt;
    // The value is rounded to the nearest tenth before the range check: "12.34秒" gives 123, "0.04"
    // rounds to 0 and is refused, and "3600.04" gives 36000.
    const double tenths = std::round(seconds * 10.0);
    if (tenths < 1 || tenths > kMaxTenths) return std::nullopt;
    return int(tenths);
}

QString ExpressionLibrary::FormatSeconds(int tenths) { return QString::number(tenths / 10.0, 'f', 1); }

QString ExpressionLibrary::FormatDuration(int tenths) { return FormatSeconds(tenths) + u'秒'; }

ExpressionEdit ExpressionLibrary::addBasic(const QString& name, const std::vector<int32_t>& faps) {
    if (auto check = CheckBasic(name, faps); !check) return check;
    // systype 0 marks a user entry, which modifyBasic and removeBasic accept; systype 1 marks a
    // preset, which they refuse.
    tFac f{0, name.trimmed(), int32_t(faps.size()), 0, faps};
    const ExpressionEdit r = write([&](IniFile& ini) {
        // The number comes from the file's count, not from the list size; a negative count is read
        // as 0.
        f.index = std::max(0, ini.readInteger(QStringLiteral("faclist"), QStringLiteral("count"), 0));
        ini.writeInteger(QStringLiteral("faclist"), QStringLiteral("count"), f.index + 1);
        writeFac(ini, f.index, f, false);
    });
    if (!r) return r;
    // FacList is resized to end at that number, so the new entry sits at the same index as its
    // section fac<index>.
    model_.FacList.resize(size_t(f.index) + 1);
    model_.FacList[size_t(f.index)] = std::move(f);
    return r;
}

ExpressionEdit ExpressionLibrary::modifyBasic(int target, const QString& name, const std::vector<int32_t>& faps) {
    if (target < 0 || size_t(target) >= model_.FacList.size()) return refused({}, QStringLiteral("请选中要修改的基本表情."));
    // Presets are refused before the name and content are checked.
    if (model_.FacList[size_t(target)].systype == 1) return refused({}, QStringLiteral("系统预设的基本表情不允许修改."));
    if (auto check = CheckBasic(name, faps); !check) return check;
    // The edited entry keeps its number and is written back as a user entry.
    const tFac f{target, name.trimmed(), int32_t(faps.size()), 0, faps};
    const ExpressionEdit r = write([&](IniFile& ini) { writeFac(ini, target, f, false); });
    if (r) model_.FacList[size_t(target)] = f;
    return r;
}

ExpressionEdit ExpressionLibrary::removeBasic(int index) {
    auto& facs = model_.FacList;
    if (index < 0 || size_t(index) >= facs.size()) return refused({}, QStringLiteral("未选中要删除的基本表情."));
    if (facs[size_t(index)].systype == 1) return refused({}, QStringLiteral("系统预设的基本表情不允许删除."));
    // Any action item that refers to this number blocks the delete; the message names the first
    // such action found.
    for (const tFacListItem& x : model_.ExList)
        for (const tFacListEntry& item : x.items)
            if (item.fac == index)
                return refused(kPrompt, QStringLiteral("基本表情") + Q + facs[size_t(index)].name + Q + QStringLiteral("正被表情动作") + Q +
                                            x.name + Q + QStringLiteral("使用，不允许删除."));

    // The lists as they will be: later entries one down, the actions' references to them too.
    std::vector<tFac> newFacs = facs;
    newFacs.erase(newFacs.begin() + index);
    std::vector<tFacListItem> newEx = model_.ExList;
    // Marks the actions whose fac references changed; only these get their fac<j> keys rewritten.
    std::vector<bool> renumbered(newEx.size(), false);
    for (size_t a = 0; a < newEx.size(); ++a)
        for (tFacListEntry& item : newEx[a].items)
            if (item.fac > index) {
                --item.fac;
                renumbered[a] = true;
            }
    // The sequencer is cancelled and running players are put back before the renumbering, so no
    // pass keeps stepping a FacIndex that now names another entry.
    settlePlayers();
    const int count = int(facs.size());
    const ExpressionEdit r = write([&](IniFile& ini) {
        // With 5 entries and index 2, fac2 and fac3 are rewritten from the old entries 3 and 4
        // with an index key, fac4 is erased, and the count becomes 4.
        for (int n = index; n < count - 1; ++n) writeFac(ini, n, newFacs[size_t(n)], true);
        ini.eraseSection(facSection(count - 1));
        ini.writeInteger(QStringLiteral("faclist"), QStringLiteral("count"), count - 1);
        for (size_t a = 0; a < newEx.size(); ++a)
            for (size_t j = 0; renumbered[a] && j < newEx[a].items.size(); ++j)
                ini.writeInteger(exSection(int(a)), QStringLiteral("fac%1").arg(j), newEx[a].items[j].fac);
    });
    // If the write fails, the lists are left as they were, although the players have already been
    // settled.
    if (!r) return r;
    facs = std::move(newFacs);
    model_.ExList = std::move(newEx);
    return r;
}

ExpressionEdit ExpressionLibrary::addAction(const QString& name, bool loop, const std::vector<tFacListEntry>& items) {
    if (auto check = CheckAction(name, items); !check) return check;
    // The loop flag is stored as cur; PlayAction repeats passes only for actions with cur set.
    tFacListItem x{0, name.trimmed(), int32_t(items.size()), loop, items};
    const ExpressionEdit r = write([&](IniFile& ini) {
        x.index = std::max(0, ini.readInteger(QStringLiteral("exlist"), QStringLiteral("count"), 0));
        ini.writeInteger(QStringLiteral("exlist"), QStringLiteral("count"), x.index + 1);
        writeEx(ini, x.index, x, false);
    });
    if (!r) return r;
    // As in addBasic, ExList is sized to end at the file's number.
    model_.ExList.resize(size_t(x.index) + 1);
    model_.ExList[size_t(x.index)] = std::move(x);
    return r;
}

ExpressionEdit ExpressionLibrary::modifyAction(int target, const QString& name, bool loop, const std::vector<tFacListEntry>& items) {
    if (target < 0 || size_t(target) >= model_.ExList.size()) return refused(kPrompt, QStringLiteral("未选中要修改的表情动作."));
    if (auto check = CheckAction(name, items); !check) return check;
    const tFacListItem x{target, name.trimmed(), int32_t(items.size()), loop, items};
    const ExpressionEdit r = write([&](IniFile& ini) { writeEx(ini, target, x, false); });
    if (r) model_.ExList[size_t(target)] = x;
    return r;
}

ExpressionEdit ExpressionLibrary::removeAction(int index) {
    auto& actions = model_.ExList;
    if (index < 0 || size_t(index) >= actions.size()) return refused(kPrompt, QStringLiteral("未选中要删除的表情动作."));
    const int count = int(actions.size());
    const ExpressionEdit r = write([&](IniFile& ini) {
        // Each later action is written one section down, taken from the old list, which is
        // shortened only after the write succeeds: removing 0 of 3 writes ex0 from action 1 and
        // ex1 from action 2, then erases ex2.
        for (int n = index; n < count - 1; ++n) writeEx(ini, n, actions[size_t(n) + 1], true);
        ini.eraseSection(exSection(count - 1));
        ini.writeInteger(QStringLiteral("exlist"), QStringLiteral("count"), count - 1);
    });
    if (r) actions.erase(actions.begin() + index);
    return r;
}

}  // namespace mirra

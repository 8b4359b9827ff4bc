#pragma once
// Adding, changing and deleting basic expressions and expression actions. Each change is one
// atomic write of "model\face\facename.ini"; FacList and ExList follow only once the file is
// written, so the lists and the file stay entry for entry. Window-free: the editor widgets show
// the messages these calls return.

#include "expression/HeadModel.h"
#include "platform/DialogService.h"

#include <QString>

#include <optional>
#include <vector>

namespace mirra {

class ExpressionPlayers;

// What a change came to: done, or not done with the message to show.
struct ExpressionEdit {
    bool done = true;
    QString caption;
    QString message;
    MessageIcon icon = MessageIcon::Information;
    explicit operator bool() const { return done; }
    // Shows the message through the dialog service when there is one.
    void show() const;
};

class ExpressionLibrary {
public:
    // Longest duration an action item takes, in tenths of a second.
    static constexpr int kMaxTenths = 36000;

    // players, when given, are settled before a change renumbers or rewrites basic expressions
    // that a running player may be playing.
    ExpressionLibrary(HeadModel& model, QString iniPath, ExpressionPlayers* players = nullptr);

    HeadModel& model() { return model_; }
    const QString& iniPath() const { return iniPath_; }

    // The checks made before asking whether to save: a name and some content.
    static ExpressionEdit CheckBasic(const QString& name, const std::vector<int32_t>& faps);
    static ExpressionEdit CheckAction(const QString& name, const std::vector<tFacListEntry>& items);
    // The message for a duration text that ParseDuration refuses.
    static ExpressionEdit BadDuration(const QString& text);

    // A new basic expression made by the user, appended with the number the file's count had.
    ExpressionEdit addBasic(const QString& name, const std::vector<int32_t>& faps);
    ExpressionEdit modifyBasic(int target, const QString& name, const std::vector<int32_t>& faps);
    // Moves the later basic expressions down by one and renumbers the actions' references to
    // them; refused for a preset or one that an action uses.
    ExpressionEdit removeBasic(int index);

    ExpressionEdit addAction(const QString& name, bool loop, const std::vector<tFacListEntry>& items);
    ExpressionEdit modifyAction(int target, const QString& name, bool loop, const std::vector<tFacListEntry>& items);
    ExpressionEdit removeAction(int index);

    // "12.5秒" or "12.5" as tenths of a second (125); nullopt for anything but a number of
    // seconds from 0.1 up to kMaxTenths tenths.
    static std::optional<int> ParseDuration(const QString& text);
    // Tenths of a second as seconds with one decimal: 125 -> "12.5".
    static QString FormatSeconds(int tenths);
    // The same followed by "秒".
    static QString FormatDuration(int tenths);

private:
    template <class Write>
    ExpressionEdit write(Write&& fill);
    void settlePlayers();

    HeadModel& model_;
    QString iniPath_;
    ExpressionPlayers* players_;
};

}  // namespace mirra

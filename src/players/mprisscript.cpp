/*
 * Turns the text of a player script into an MprisScript by comparing it with the known forms; the
 * text is never executed. The status scripts must be equal to what PlayerScripts produces, while
 * commands and artwork are matched by patterns that also pick out the values. The first form that
 * fits wins, and text that fits none gives an empty result.
 */
#include "mprisscript.h"

#include "playerscripts.h"

#include <QRegularExpression>

std::optional<MprisScript> MprisScript::parse(const QString &text)
{
    MprisScript script;
    if (text == PlayerScripts::statusScript(SourceID::music)) {
        script.application = QStringLiteral("Music");
        return script;
    }
    if (text == PlayerScripts::statusScript(SourceID::spotify)) {
        script.application = QStringLiteral("Spotify");
        return script;
    }

    // Group 1 is the application, group 2 the whole verb, and groups 3 to 5 hold the number of the
    // verb that has one. At most 18 digits are allowed, so toLongLong() cannot overflow.
    static const QRegularExpression command(QStringLiteral(
        R"re(^with timeout of 3 seconds\ntell application "(Music|Spotify)" to (playpause|play|pause|next track|previous track|)re"
        R"re(set sound volume to (-?\d{1,18})|set player position to (-?\d{1,18})|)re"
        R"re(set player position to \(player position \+ \((-?\d{1,18})\)\))\nend timeout$)re"));
    const QRegularExpressionMatch c = command.match(text);
    if (c.hasMatch()) {
        script.kind = Kind::Command;
        script.application = c.captured(1);
        const QString verb = c.captured(2);
        if (verb == QLatin1String("playpause"))
            script.action = Action::PlayPause;
        else if (verb == QLatin1String("play"))
            script.action = Action::Play;
        else if (verb == QLatin1String("pause"))
            script.action = Action::Pause;
        else if (verb == QLatin1String("next track"))
            script.action = Action::Next;
        else if (verb == QLatin1String("previous track"))
            script.action = Action::Previous;
        else if (c.capturedLength(3) > 0) {
            // The value is taken as written, so -5 or 150 gets through here; the script host holds
            // it to 0..100.
            script.action = Action::SetVolume;
            script.value = c.captured(3).toLongLong();
        } else if (c.capturedLength(4) > 0) {
            script.action = Action::SetPosition;
            script.value = c.captured(4).toLongLong();
        } else {
            // The first four groups are ruled out, so the number must be in group 5, the relative
            // seek.
            script.action = Action::SeekBy;
            script.value = c.captured(5).toLongLong();
        }
        return script;
    }

    // The layout must agree to the last blank. The id may be empty but cannot contain a quote or a
    // line break, which would end the quoted string in the script.
    static const QRegularExpression artwork(QStringLiteral(
        "^with timeout of 5 seconds\\n"
        "tell application \"Music\"\\n"
        "    set t to current track\\n"
        "    if \\(persistent ID of t\\) is not \"([^\"\\n]*)\" then return \"\"\\n"
        "    if \\(count of artworks of t\\) is 0 then return \"\"\\n"
        "    try\\n"
        "        return raw data of artwork 1 of t\\n"
        "    end try\\n"
        "    return data of artwork 1 of t\\n"
        "end tell\\n"
        "end timeout$"));
    const QRegularExpressionMatch a = artwork.match(text);
    if (a.hasMatch()) {
        script.kind = Kind::Artwork;
        script.application = QStringLiteral("Music");
        script.trackId = a.captured(1);
        return script;
    }
    return std::nullopt;
}

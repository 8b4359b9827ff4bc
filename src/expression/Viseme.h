#pragma once
// Mouth shapes for speech: espeak phoneme names -> the 22 viseme numbers (0 silence ... 21 lips
// closed p/b/m), the viseme timeline built from the synthesiser's phoneme events, and the mouth
// expression a viseme starts.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirra {

inline constexpr int kVisemeCount = 22;
inline constexpr int kVisemeSilence = 0;
inline constexpr int kVisemeLipsClosed = 21;

// For each viseme 0..21 the basic expression that shows that mouth shape; 0 = no movement.
inline constexpr std::array<uint8_t, kVisemeCount> VisemeMouthTable = {
    0, 11, 11, 11, 10, 11, 9, 2, 13, 9, 12, 11, 9, 3, 6, 7, 8, 5, 4, 7, 9, 1};

// Viseme of an espeak phoneme name: the exact name in the table, else its longest prefix in the
// table, else a vowel (open mouth, 1) or consonant (19) by its first letter. Pauses ("_", "_:",
// empty) are silence.
int VisemeForPhoneme(std::string_view name);

// One phoneme event of the synthesiser, at `ms` from the start of the audio.
struct PhonemeEvent {
    int ms = 0;
    std::string name;
};

// One viseme on the timeline: from startMs for durationMs, followed by `next` (0 at the end).
struct VisemeSpan {
    int startMs = 0;
    int durationMs = 0;
    int viseme = 0;
    int next = 0;
    bool operator==(const VisemeSpan&) const = default;
};

// The timeline of one stretch of audio of `audioMs`: silence until the first event, each event
// lasting until the following one (the last until the end of the audio), neighbours with the same
// viseme merged, so the spans tile [0, audioMs) exactly. Events out of order or past the end are
// clamped.
std::vector<VisemeSpan> BuildVisemeTimeline(const std::vector<PhonemeEvent>& events, int audioMs);

// The mouth player a viseme starts (the viseme handler): basic expression `facIndex` over `steps`
// steps, holding when the next viseme moves the mouth too. facIndex 0 = start nothing.
struct MouthPlayer {
    int facIndex = 0;
    int steps = 0;
    int hold = 0;
};
// stepTimeMs outside 1..149 (not measured) counts as 40; visemes outside 0..21 are silence.
MouthPlayer SpVoiceViseme(int durationMs, int nextViseme, int currentViseme, int stepTimeMs);

}  // namespace mirra

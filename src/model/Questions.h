#pragma once

#include <string>
#include <vector>

namespace qw {

inline const std::string kTitle = "qwertone";

enum class Icon { None, Warning, Error };

/// The answers to whether a changed song is saved before it is replaced or the program ends.
enum class SaveChoice { Save, Discard, Cancel };

/// The answers to whether a song is saved over a file another program wrote.
enum class SaveOntoChoice { Save, SaveAs, Cancel };

/// What a file is chosen for. Each purpose keeps its own folder and name between two browsings.
enum class BrowsePurpose {
    Song,        ///< File > Open and Save as
    AudioExport, ///< File > Export Audio…
    Soundfont,   ///< Midi > Soundfont…
};

/// What the file browser is asked for.
struct BrowseRequest {
    std::string caption;
    /// The file patterns offered, the first one chosen ("*.mid", or several in one: "*.sf2;*.sf3").
    std::vector<std::string> patterns;
    BrowsePurpose purpose = BrowsePurpose::Song;
    /// The file to suggest: the browser shows its folder and puts its path in the name box. Only
    /// a suggestion that changed since this purpose's last browsing replaces what the user left
    /// there; "" suggests nothing.
    std::string suggestion = {};
};

/// Every modal question the program asks. Real dialogs implement it; tests
/// script the answers.
class Questions {
public:
    virtual ~Questions() = default;

    /// A message box with an OK button.
    virtual void message(const std::string& text, const std::string& title = kTitle, Icon icon = Icon::None) = 0;
    /// A message box with Yes and No; true for Yes.
    virtual bool askYesNo(const std::string& text, const std::string& title = kTitle, Icon icon = Icon::None) = 0;
    /// A message box with Save, Discard and Cancel; closing the box is Cancel.
    virtual SaveChoice askSaveChanges(const std::string& text, const std::string& title = kTitle) = 0;
    /// A message box with Save, Save As… and Cancel; closing the box is Cancel.
    virtual SaveOntoChoice askSaveOnto(const std::string& text, const std::string& title = kTitle) = 0;
    /// A one-line input box with OK and Cancel; Cancel gives an empty text.
    virtual std::string inputBox(const std::string& prompt, const std::string& title = kTitle) = 0;
    /// The file browser: the chosen path, or an empty text when nothing was chosen.
    virtual std::string browseFile(const BrowseRequest& request) = 0;
};

} // namespace qw

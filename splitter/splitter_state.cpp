#include "splitter/splitter_state.h"

#include "runtime/errors.h"

std::optional<SplitState> SplitterState;

const char FooterLine[] = "</nyomtatvanyok>";

namespace {

constexpr char FormFileExtension[] = ".Xml";
constexpr size_t FormNumberMinDigits = 4;

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

void WriteFormLine(std::string_view line) {
    IoCheck(SplitterState->FormFile.WriteLine(line));
}

constexpr char LineEnd[] = "\r\n";

// Lives while the name of the form file just made is put to the list and
// written out, until Listed says the name is on disk. Should a fatal error
// unwind through it before, the name is not in the list file but waits in
// the list's buffer, and the form file holds nothing yet: the form file is
// removed and the name dropped, so that the list names exactly the form
// files left. A form file that cannot be removed keeps its name waiting,
// for the fatal end's write-out of the list. Costs a flag on the way that
// succeeds.
class ListingFormFile {
public:
    ListingFormFile(SplitState& state, const std::string& name) : state_(state), name_(name) {}
    ~ListingFormFile() {
        if (listed_) return;
        if (WaitsAsOnlyLine(state_.ListFile, name_) && RemoveIfEmpty(state_.FormFile))
            DropWaiting(state_.ListFile);
    }
    ListingFormFile(const ListingFormFile&) = delete;
    ListingFormFile& operator=(const ListingFormFile&) = delete;

    void Listed() { listed_ = true; }

private:
    SplitState& state_;
    const std::string& name_;
    bool listed_ = false;
};

}  // namespace

SplitState& StartSplit(std::string baseName) {
    return SplitterState.emplace(std::move(baseName));
}

std::string FormFileName(const std::string& baseName, uint64_t number) {
    std::string digits = std::to_string(number);
    if (digits.size() < FormNumberMinDigits)
        digits.insert(0, FormNumberMinDigits - digits.size(), '0');
    return baseName + digits + FormFileExtension;
}

void AddHeaderLine(std::string_view text) {
    SplitState& state = *SplitterState;
    if (!state.CollectingHeader) return;
    if (text.size() > HeaderByteLimit - state.HeaderBytes) RaiseNumberedError(ErrorInvalidInput);
    state.HeaderLines.append(text).append(LineEnd);
    state.HeaderBytes += text.size();
}

void EmitBodyLine(std::string_view text) {
    SplitState& state = *SplitterState;
    if (state.CollectingHeader) {
        AddHeaderLine(text);
        return;
    }
    // Blanks between forms, or after a closing tag on its line, are ordinary
    // in XML: they are dropped rather than written to a file that is closed.
    if (!state.FormFile.IsWriting() && IsBlank(text)) return;
    // Other text outside a form goes to the form file although it is
    // closed, on purpose: the write fails, and the run ends with "File not
    // open" rather than dropping text of the batch without a word.
    WriteFormLine(text);
}

void StartFormFile(std::string_view head) {
    SplitState& state = *SplitterState;
    ++state.FormCounter;
    std::string name = FormFileName(state.BaseName, state.FormCounter);
    state.FormFile.Bind(name);
    IoCheck(state.FormFile.CreateForWriting());
    // The name is on disk before the form's content can fill the disk, so
    // that a run ending on a full disk lists every form file it leaves; one
    // whose name does not reach the disk is removed (ListingFormFile). The
    // file is made first: a form file that cannot be made is never listed.
    {
        ListingFormFile listing(state, name);
        IoCheck(state.ListFile.WriteLine(name));
        IoCheck(state.ListFile.WriteOut());
        listing.Listed();
    }
    IoCheck(state.FormFile.WriteLines(state.HeaderLines));
    WriteFormLine(head);
}

void EndFormFile(std::string_view head) {
    WriteFormLine(head);
    WriteFormLine(FooterLine);
    IoCheck(SplitterState->FormFile.CloseOnPool());
}

void FinishFormFile() {
    TextFile& formFile = SplitterState->FormFile;
    if (!formFile.IsWriting()) return;
    IoCheck(formFile.CloseOnPool());
}

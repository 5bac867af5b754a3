// boxreader: reads a message box that another program shows and answers it.
//
//   boxreader <caption> <output file> <time-out in ms> [<form file>]
//
// Waits until a visible top-level dialog with the caption exists, writes its
// caption, a line feed and its text (UTF-8) to the output file, and its form
// to the form file when one is named, then presses its OK button. The form,
// a line each:
//
//   buttons=<the control IDs of the visible buttons (IDOK 1, IDCANCEL 2, ...),
//            comma-separated; their texts follow the user's language>
//   icon=<"shown" when a visible icon control holds an icon, else "none">
//   owner=<"none", or the class of the window that owns the box>
//
// Exit status: 0 done, 1 no such box within the time-out, 2 bad arguments or
// output file.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "helper.h"

namespace {

constexpr DWORD PollInterval = 10;  // ms

// A box counts only once it is visible: until then it is still being built,
// and a click would hit a hidden button and be lost.
HWND WaitForBox(const wchar_t* caption, DWORD timeOut) {
    const DWORD start = GetTickCount();
    for (;;) {
        HWND box = FindWindowW(L"#32770", caption);
        if (box != nullptr && IsWindowVisible(box)) {
            return box;
        }
        if (GetTickCount() - start >= timeOut) {
            return nullptr;
        }
        Sleep(PollInterval);
    }
}

std::wstring WindowText(HWND window) {
    std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
    text.resize(GetWindowTextW(window, &text[0], static_cast<int>(text.size())));
    return text;
}

BOOL CALLBACK TakeStaticText(HWND child, LPARAM found) {
    wchar_t className[16];
    GetClassNameW(child, className, 16);
    if (_wcsicmp(className, L"Static") != 0 || GetWindowTextLengthW(child) == 0) {
        return TRUE;
    }
    *reinterpret_cast<std::wstring*>(found) = WindowText(child);
    return FALSE;
}

// The box's message: the text of its one static control that has text (the
// other one holds the icon).
std::wstring BoxMessage(HWND box) {
    std::wstring message;
    EnumChildWindows(box, TakeStaticText, reinterpret_cast<LPARAM>(&message));
    return message;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64];
    const int length = GetClassNameW(window, name, 64);
    return std::wstring(name, length > 0 ? length : 0);
}

struct BoxForm {
    std::wstring Buttons;
    bool Icon = false;
};

// Only what is visible counts: a box may hold the controls of every button
// set and the icon's place, and hide those its type does not show.
BOOL CALLBACK TakeControl(HWND child, LPARAM found) {
    BoxForm& form = *reinterpret_cast<BoxForm*>(found);
    if (!IsWindowVisible(child)) return TRUE;
    const std::wstring className = ClassOf(child);
    if (_wcsicmp(className.c_str(), L"Button") == 0) {
        if (!form.Buttons.empty()) form.Buttons += L", ";
        form.Buttons += std::to_wstring(GetDlgCtrlID(child));
    } else if (_wcsicmp(className.c_str(), L"Static") == 0 &&
               (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
               SendMessageW(child, STM_GETICON, 0, 0) != 0) {
        form.Icon = true;
    }
    return TRUE;
}

std::wstring FormOf(HWND box) {
    BoxForm form;
    EnumChildWindows(box, TakeControl, reinterpret_cast<LPARAM>(&form));
    const HWND owner = GetWindow(box, GW_OWNER);
    return L"buttons=" + form.Buttons + L"\nicon=" + (form.Icon ? L"shown" : L"none") +
           L"\nowner=" + (owner == nullptr ? L"none" : ClassOf(owner)) + L"\n";
}

bool WriteRecord(const wchar_t* path, const std::wstring& text) {
    FILE* out = _wfopen(path, L"wb");
    if (out == nullptr) {
        return false;
    }
    const std::string record = Utf8(text);
    const bool written = fwrite(record.data(), 1, record.size(), out) == record.size();
    return fclose(out) == 0 && written;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4 || argc > 5) {
        return Usage("boxreader <caption> <output file> <time-out in ms> [<form file>]");
    }
    HWND box = WaitForBox(argv[1], static_cast<DWORD>(_wtoi(argv[3])));
    if (box == nullptr) {
        return 1;
    }
    if (!WriteRecord(argv[2], WindowText(box) + L"\n" + BoxMessage(box)) ||
        (argc == 5 && !WriteRecord(argv[4], FormOf(box)))) {
        return BadArguments;
    }
    SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    return 0;
}

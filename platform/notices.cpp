// Where the platform's notices go: a file of its own, below the
// implementations that give them and apart from the switch of platforms.
#include "platform/platform.h"

namespace platform {

namespace {
NoticeHandler noticeHandler = nullptr;
}

void SetNoticeHandler(NoticeHandler handler) {
    noticeHandler = handler;
}

void Notice(const char* text) {
    if (noticeHandler != nullptr) noticeHandler(text);
}

}  // namespace platform

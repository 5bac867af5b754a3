// Every platform call of a whole run made to fail in turn: a clean run of a
// realistic batch is traced first, then for every call N the run is repeated
// with call N failing (once, or from N on; a write also taking part of its
// bytes first; a thread start, from the N-th on), and what the run leaves
// behind is held against the clean run. Each batch and way of failing runs
// on a few schedules of ScheduleSeeds(): the close pool's threads and the
// run's take turns in a different order under each (tests/fake_platform.h
// says how to replay one).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/platform_wrapper.h"
#include "runtime/text_file.h"
#include "tests/run_in_process.h"
#include "tests/unchecked_io.h"

namespace {

using platform::Handle;

constexpr uint32_t ProgramExitCode = 7;
const std::string Input = "b.xml";
const std::string ListFile = "b.Txt";

// Stands between the program and the fake during the clean run and notes,
// by call number, the kind of every call the fake counts and when each file
// was created and closed.
class Tracer final : public platform::PlatformWrapper {
public:
    explicit Tracer(FakePlatform& fake) : PlatformWrapper(fake), fake_(fake) {}

    std::vector<std::string> Kinds;      // Kinds[n - 1]: the kind of call n
    std::vector<std::string> Targets;    // Targets[n - 1]: the file call n works on, or ""
    std::map<std::string, int> Created;  // name of a file written -> call that created it
    std::map<std::string, int> Closed;   // file name -> call that closed it

    Handle CreateFileA(const char* name, platform::OpenMode mode) override {
        Handle file = Note("CreateFileA", [&] { return PlatformWrapper::CreateFileA(name, mode); });
        if (mode == platform::OpenMode::Write) Created[name] = fake_.Calls;
        Targets[static_cast<size_t>(fake_.Calls) - 1] = name;
        names_[file] = name;
        return file;
    }
    bool ReadFile(Handle file, uint8_t* buffer, uint32_t size, uint32_t* read) override {
        return Note(
            "ReadFile", [&] { return PlatformWrapper::ReadFile(file, buffer, size, read); }, file);
    }
    bool WriteFile(Handle file, const uint8_t* buffer, uint32_t size, uint32_t* written) override {
        return Note(
            "WriteFile", [&] { return PlatformWrapper::WriteFile(file, buffer, size, written); },
            file);
    }
    // Other threads may run between the count of a close and its return.
    bool CloseHandle(Handle handle) override {
        const int number = fake_.Calls + 1;
        bool closed = Note(
            "CloseHandle", [&] { return PlatformWrapper::CloseHandle(handle); }, handle);
        if (names_.count(handle) != 0) Closed[names_[handle]] = number;
        return closed;
    }
    platform::FileType GetFileType(Handle file) override {
        return Note(
            "GetFileType", [&] { return PlatformWrapper::GetFileType(file); }, file);
    }
    bool GetWindowStationFlags(uint32_t* flags) override {
        return Note("GetWindowStationFlags",
                    [&] { return PlatformWrapper::GetWindowStationFlags(flags); });
    }
    int32_t RegOpenKeyExA(const char* subKey, Handle* key) override {
        return Note("RegOpenKeyExA", [&] { return PlatformWrapper::RegOpenKeyExA(subKey, key); });
    }
    int32_t RegQueryValueExA(Handle key, const char* name, uint32_t* type, uint8_t* data,
                             uint32_t* size) override {
        return Note("RegQueryValueExA",
                    [&] { return PlatformWrapper::RegQueryValueExA(key, name, type, data, size); });
    }
    Handle FindFirstFileA(const char* path) override {
        return Note("FindFirstFileA", [&] { return PlatformWrapper::FindFirstFileA(path); });
    }
    bool CreateProcessA(const char* commandLine, platform::ProcessInfo* started) override {
        return Note("CreateProcessA",
                    [&] { return PlatformWrapper::CreateProcessA(commandLine, started); });
    }
    uint32_t WaitForSingleObject(Handle processOrThread) override {
        return Note("WaitForSingleObject",
                    [&] { return PlatformWrapper::WaitForSingleObject(processOrThread); });
    }
    Handle CreateThread(platform::ThreadProcedure procedure, void* parameter,
                        uint32_t stackReservation) override {
        return Note("CreateThread", [&] {
            return PlatformWrapper::CreateThread(procedure, parameter, stackReservation);
        });
    }
    bool GetExitCodeProcess(Handle process, uint32_t* code) override {
        return Note("GetExitCodeProcess",
                    [&] { return PlatformWrapper::GetExitCodeProcess(process, code); });
    }

private:
    // Only the calls the fake counts (and can fail) get a number: the fake
    // counts a call as it begins. While a call waits or lets other threads
    // run, their calls come in between, with numbers of their own.
    template <typename Call>
    auto Note(const char* kind, Call call, Handle file = platform::InvalidHandle)
        -> decltype(call()) {
        const size_t number = static_cast<size_t>(fake_.Calls) + 1;
        const int ofKind = fake_.CallsOfKind[kind];
        auto result = call();
        if (fake_.CallsOfKind[kind] != ofKind) {
            if (Kinds.size() < number) {
                Kinds.resize(number);
                Targets.resize(number);
            }
            Kinds[number - 1] = kind;
            auto name = names_.find(file);
            Targets[number - 1] = name != names_.end() ? name->second : "";
        }
        return result;
    }

    FakePlatform& fake_;
    std::map<Handle, std::string> names_;
};

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// A form well over one 64 KiB buffer, so that it is written out in the
// middle: many ordinary lines and one attachment line longer than a buffer.
std::vector<std::string> LargeFormBody() {
    std::vector<std::string> body;
    for (int i = 0; i < 1500; ++i)
        body.push_back("    <field id='B" + std::to_string(i) + "'>value</field>");
    body.push_back("    <attachment>" + std::string(70000, 'Q') + "</attachment>");
    return body;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> Prolog = {"<?xml version='1.0' encoding='windows-1250'?>",
                                         "<nyomtatvanyok xmlns='urn:forms'",
                                         "               version='2.0'>",
                                         "  <ormu>",
                                         "    <version>1.0</version>",
                                         "  </ormu>"};

struct Batch {
    const char* Name;
    std::string Input;
    bool PoolThread = false;  // enough form files for the close pool to start a thread
};

// More small forms than the close pool queues, so that the run waits for
// its thread to close some of them on the way.
std::vector<std::string> ManySmallForms() {
    std::vector<std::string> forms;
    for (int i = 0; i < 70; ++i) {
        forms.insert(forms.end(),
                     {"  <nyomtatvany>", "    <field id='N'>" + std::to_string(i) + "</field>",
                      "  </nyomtatvany>"});
    }
    return forms;
}

const std::vector<Batch> Batches = {
    {"ClosedForms",
     Lines(Concat(Concat(Concat(Prolog, {"  <nyomtatvany>", "    <field id='A1'>1234</field>",
                                         "  </nyomtatvany>", "  <nyomtatvany>"}),
                         LargeFormBody()),
                  {"  </nyomtatvany>", "", "  <nyomtatvany>", "    <field id='C1'>5678</field>",
                   "  </nyomtatvany>", "</nyomtatvanyok>", "<!-- end -->"}))},
    // A form cut off by the next one and a batch that ends inside a form:
    // their files are written out and closed as they stand.
    {"UnfinishedForms",
     Lines(Concat(Concat(Prolog, {"  <nyomtatvany>"}), LargeFormBody())) +
         Lines({"  <nyomtatvany>", "    <field id='C1'>5678</field>", "  </nyomtatvany>",
                "  <nyomtatvany>", "    <field id='D1'>last</field>"}) +
         "    <field id='D2'>no line end</field>"},
    {"ManyForms", Lines(Concat(Concat(Prolog, ManySmallForms()), {"</nyomtatvanyok>"})), true},
};

void PrintTo(const Batch& batch, std::ostream* out) {
    *out << batch.Name;
}

struct Mode {
    const char* Name;
    uint32_t Error;
    bool Persistent;
    // The report's second line for a failing open or read with this error.
    const char* OpenOrReadLine;
    // Where set, only calls of this kind fail, counted among their kind;
    // every other call goes through.
    const char* OnlyKind = nullptr;
    // A failing write takes the first half of its bytes, as a disk that
    // fills part way through a write.
    bool WritesTakePart = false;
};

const std::vector<Mode> Modes = {
    {"DiskFullOnce", platform::ErrorDiskFull, false, "EXCEPTION : Unknown Run-Time error : 112"},
    {"AccessDeniedOnce", platform::ErrorAccessDenied, false, "EINOUTERROR : Access denied"},
    {"NotReadyOnce", 21, false, "EXCEPTION : Unknown Run-Time error : 152"},
    {"DiskFullFromThenOn", platform::ErrorDiskFull, true,
     "EXCEPTION : Unknown Run-Time error : 112"},
    {"AccessDeniedFromThenOn", platform::ErrorAccessDenied, true, "EINOUTERROR : Access denied"},
    {"DiskFullTakingPartOnce", platform::ErrorDiskFull, false, "", "WriteFile", true},
    {"DiskFullTakingPartFromThenOn", platform::ErrorDiskFull, true, "", "WriteFile", true},
    // From the first thread start on, the second, and so on to the last one
    // of the clean run: the close pool closes what it holds on the threads
    // it has, or where the handles are handed over.
    {"ThreadStartsFailFromThenOn", platform::ErrorNotEnoughMemory, true, "", "CreateThread"},
};

void PrintTo(const Mode& mode, std::ostream* out) {
    *out << mode.Name;
}

// How a run ends when one call fails.
enum class Ending {
    AsClean,       // the failure is of no consequence: the run ends as the clean one
    OpenOrRead,    // fatal, reported with the call's own error number
    DiskFull,      // fatal: a write-out that falls short is "Disk Full", whatever the error
    RegistryType,  // fatal: the setup-path value counts as one of no type
    RegistryData,  // fatal: the setup-path data cannot be read
    NotFound,      // the form program counts as not found: status 2
    WaitFailed,    // the form program's end is unknown: status 255
};

// The ending each kind of call has; the registry query is made twice.
Ending EndingOf(const std::string& kind, int ordinal) {
    static const std::map<std::string, Ending> Table = {
        {"CreateFileA", Ending::OpenOrRead},
        {"ReadFile", Ending::OpenOrRead},
        {"WriteFile", Ending::DiskFull},
        {"GetFileType", Ending::AsClean},
        {"GetWindowStationFlags", Ending::AsClean},  // counts as a station a person sees
        {"CloseHandle", Ending::AsClean},
        {"CreateThread", Ending::AsClean},  // the pool's handles are closed without it
        {"RegOpenKeyExA", Ending::NotFound},
        {"FindFirstFileA", Ending::NotFound},
        {"CreateProcessA", Ending::NotFound},
        {"WaitForSingleObject", Ending::WaitFailed},
        {"GetExitCodeProcess", Ending::WaitFailed},
    };
    if (kind == "RegQueryValueExA")
        return ordinal == 1 ? Ending::RegistryType : Ending::RegistryData;
    return Table.at(kind);
}

bool IsFatal(Ending ending) {
    return ending == Ending::OpenOrRead || ending == Ending::DiskFull ||
           ending == Ending::RegistryType || ending == Ending::RegistryData;
}

void Prepare(FakePlatform& fake, const std::string& input) {
    fake.Files[Input] = input;
    fake.ReadChunkLimit = 20000;  // reads come in pieces, as from a network share
    fake.KeyExists = true;
    fake.Values["SetupPath"] = {platform::RegSz, std::string("C:\\Ormu\\\0", 9)};
    fake.Files["C:\\Ormu\\Ormu.Exe"] = "";
    fake.ProgramExitCode = ProgramExitCode;
    fake.ListFileName = ListFile;
}

// The report's second line, or "" when no box was shown.
std::string ReportLine(const FakePlatform& fake) {
    if (fake.Boxes.empty()) return "";
    const std::string& text = fake.Boxes[0].Text;
    size_t start = text.find("\r\n") + 2;
    return text.substr(start, text.find("\r\n", start) - start);
}

bool IsPrefix(const std::string& prefix, const std::string& whole) {
    return prefix.size() <= whole.size() && whole.compare(0, prefix.size(), prefix) == 0;
}

struct CleanRun {
    FakePlatform Fake;
    Tracer Trace{Fake};
};

// The status of a run whose failing call has no fatal consequence.
uint32_t StatusOf(Ending ending) {
    switch (ending) {
        case Ending::NotFound: return 2;
        case Ending::WaitFailed: return 255;
        default: return ProgramExitCode;
    }
}

// The report's second line of a fatal ending but OpenOrRead, whose line
// depends on the error.
const std::map<Ending, std::string> FatalLines = {
    {Ending::DiskFull, "EINOUTERROR : Disk Full"},
    {Ending::RegistryType, "EREGISTRYEXCEPTION : Invalid registry data type: \"SetupPath\""},
    {Ending::RegistryData, "EREGISTRYEXCEPTION : Failed to get data for value \"SetupPath\""},
};

class FaultInjection : public testing::TestWithParam<std::tuple<Batch, Mode, uint64_t>> {
protected:
    void SetUp() override {
        PrepareRun(clean_.Fake);
        ASSERT_EQ(RunInProcess(clean_.Trace, {"formsplit", Input}), ProgramExitCode);
        ASSERT_EQ(static_cast<int>(Kinds().size()), clean_.Fake.Calls);
        ASSERT_TRUE(clean_.Fake.Boxes.empty());
        CheckCloseOrder();
    }

    // The form files of a large batch are closed by a thread of the close
    // pool; every one before the list file is closed and the form program
    // starts.
    void CheckCloseOrder() const {
        const bool threadStarted =
            std::find(Kinds().begin(), Kinds().end(), "CreateThread") != Kinds().end();
        ASSERT_EQ(threadStarted, std::get<0>(GetParam()).PoolThread);
        const int listClosed = clean_.Trace.Closed.at(ListFile);
        for (const auto& [name, closed] : clean_.Trace.Closed) {
            if (name == ListFile || name == Input) continue;
            EXPECT_LT(closed, listClosed) << name;
        }
        const auto started = std::find(Kinds().begin(), Kinds().end(), "CreateProcessA");
        EXPECT_LT(listClosed, started - Kinds().begin() + 1);
    }

    const std::vector<std::string>& Kinds() const { return clean_.Trace.Kinds; }
    const std::string& KindOf(int n) const { return Kinds()[static_cast<size_t>(n - 1)]; }
    const Mode& FailureMode() const { return std::get<1>(GetParam()); }

    // The batch, on the schedule of this test's seed.
    void PrepareRun(FakePlatform& fake) const {
        Prepare(fake, std::get<0>(GetParam()).Input);
        fake.ScheduleSeed = std::get<2>(GetParam());
    }

    // Call n is the how-manyth call of its kind.
    int OrdinalOf(int n) const {
        return static_cast<int>(std::count(Kinds().begin(), Kinds().begin() + n, KindOf(n)));
    }

    // The ending of a run whose call n fails.
    Ending ExpectedEnding(int n) const {
        // From n on every call fails: the first failure that matters decides.
        const Mode& mode = FailureMode();
        int last = mode.Persistent ? static_cast<int>(Kinds().size()) : n;
        for (int m = n; m <= last; ++m) {
            if (mode.OnlyKind != nullptr && KindOf(m) != mode.OnlyKind) continue;
            Ending ending = EndingOf(KindOf(m), OrdinalOf(m));
            if (ending != Ending::AsClean) return ending;
        }
        return Ending::AsClean;
    }

    void CheckRun(int n) {
        const Mode& mode = FailureMode();
        if (mode.OnlyKind != nullptr && KindOf(n) != mode.OnlyKind) return;
        FakePlatform fake;
        PrepareRun(fake);
        fake.FailingWritesTakePart = mode.WritesTakePart;
        if (mode.OnlyKind != nullptr) {
            fake.FailCall(mode.OnlyKind, OrdinalOf(n), mode.Error, mode.Persistent);
        } else {
            fake.FailCall(n, mode.Error, mode.Persistent);
        }
        uint32_t status = RunInProcess(fake, {"formsplit", Input});
        Ending ending = ExpectedEnding(n);
        SCOPED_TRACE("call " + std::to_string(n) + " (" + KindOf(n) + ") fails");

        EXPECT_TRUE(fake.OpenHandles.empty());
        if (!IsFatal(ending)) {
            EXPECT_EQ(fake.Files, clean_.Fake.Files);
            EXPECT_TRUE(fake.Boxes.empty());
            EXPECT_EQ(status, StatusOf(ending));
            return;
        }
        EXPECT_EQ(status, 217u);
        ASSERT_EQ(fake.Boxes.size(), 1u);
        EXPECT_EQ(fake.Boxes[0].Caption, "Error");
        EXPECT_EQ(ReportLine(fake),
                  ending == Ending::OpenOrRead ? mode.OpenOrReadLine : FatalLines.at(ending));
        EXPECT_TRUE(fake.StartedCommandLines.empty());
        CheckFilesLeftBehind(fake, n);
        CheckClosesBeforeTheList(fake);
    }

    // A fatal end closes what the close pool holds before the list file;
    // after it, only the form file still being written, which is written
    // out and closed in the order the files were opened.
    void CheckClosesBeforeTheList(const FakePlatform& fake) {
        const std::string listClose = "CloseHandle " + ListFile;
        auto after = std::find(fake.Log.begin(), fake.Log.end(), listClose);
        if (after == fake.Log.end()) return;
        std::vector<std::string> closedAfter;
        for (++after; after != fake.Log.end(); ++after) {
            if (after->rfind("CloseHandle ", 0) == 0 && *after != "CloseHandle " + Input)
                closedAfter.push_back(*after);
        }
        const std::vector<std::string> stillWritten = {"CloseHandle " + LastCreated(fake)};
        EXPECT_TRUE(closedAfter.empty() || closedAfter == stillWritten)
            << closedAfter.size() << " closed after the list file, the first "
            << closedAfter.front();
    }

    // The name of the last file the run created.
    static std::string LastCreated(const FakePlatform& fake) {
        std::string last;
        for (const std::string& entry : fake.Log) {
            if (entry.rfind("CreateFileA ", 0) == 0) last = entry.substr(12);
        }
        return last;
    }

    // Whether a file of the clean run exists before call n: it was there
    // before the run (the input, the form program) or created earlier.
    bool ExistsBefore(const std::string& name, int n) const {
        auto created = clean_.Trace.Created.find(name);
        return created == clean_.Trace.Created.end() || created->second < n;
    }

    // The form file made last before call n, when the failure reaches the
    // write-out of its name to the list; else "". Its name is never listed.
    std::string UnlistedFormFile(int n) const {
        std::pair<int, std::string> last{0, ""};  // (call that created it, name)
        for (const auto& [name, created] : clean_.Trace.Created) {
            if (name != ListFile && created < n) last = std::max(last, {created, name});
        }
        if (last.first == 0) return "";
        int listWrite = ListWriteAfter(last.first);
        bool reached = FailureMode().Persistent ? listWrite >= n : listWrite == n;
        return reached ? last.second : "";
    }

    // Whether a file of the clean run is left after a run whose call n
    // fails. A form file whose name was not listed holds nothing and is
    // removed; only a failure of every call from n on, its removal's too,
    // leaves it (empty).
    bool LeftAfter(const std::string& name, int n) const {
        const Mode& mode = FailureMode();
        bool removalFails = mode.Persistent && mode.OnlyKind == nullptr;
        return ExistsBefore(name, n) && (removalFails || name != UnlistedFormFile(n));
    }

    // Files closed before call n are whole, files still open hold a prefix
    // of what the clean run gave them, files not created yet or removed do
    // not exist.
    void CheckFilesLeftBehind(const FakePlatform& fake, int n) {
        for (const auto& [name, content] : clean_.Fake.Files) {
            auto left = fake.Files.find(name);
            if (!LeftAfter(name, n)) {
                EXPECT_EQ(left, fake.Files.end())
                    << name << " created after the failure, or unlisted";
                continue;
            }
            ASSERT_NE(left, fake.Files.end()) << name << " lost";
            auto closed = clean_.Trace.Closed.find(name);
            if (closed != clean_.Trace.Closed.end() && closed->second < n) {
                EXPECT_EQ(left->second, content) << name << " closed before the failure";
            } else {
                EXPECT_TRUE(IsPrefix(left->second, content))
                    << name << " is no prefix of its clean content";
            }
        }
        EXPECT_EQ(fake.Files.size(),
                  static_cast<size_t>(
                      std::count_if(clean_.Fake.Files.begin(), clean_.Fake.Files.end(),
                                    [&](const auto& file) { return LeftAfter(file.first, n); })));
        CheckListFile(fake, n);
    }

    // The list file is whole lines naming every form file made, in the
    // order they were made, but the one whose name the failure kept out.
    void CheckListFile(const FakePlatform& fake, int n) {
        std::vector<std::pair<int, std::string>> made;  // (call that created it, name)
        const std::string unlisted = UnlistedFormFile(n);
        for (const auto& [name, created] : clean_.Trace.Created) {
            if (name != ListFile && name != unlisted && created < n)
                made.emplace_back(created, name);
        }
        std::sort(made.begin(), made.end());
        std::string listed;
        for (const auto& form : made) listed += form.second + "\r\n";
        auto list = fake.Files.find(ListFile);
        if (list == fake.Files.end()) {
            EXPECT_EQ(listed, "") << "form files made without a list file";
        } else {
            EXPECT_EQ(list->second, listed) << "the list file";
        }
    }

    // The first write to the list file after call n of the clean run.
    int ListWriteAfter(int n) const {
        for (int m = n + 1; m <= static_cast<int>(Kinds().size()); ++m) {
            if (Kinds()[static_cast<size_t>(m - 1)] == "WriteFile" &&
                clean_.Trace.Targets[static_cast<size_t>(m - 1)] == ListFile)
                return m;
        }
        return static_cast<int>(Kinds().size()) + 1;
    }

    CleanRun clean_;
};

TEST_P(FaultInjection, EveryFailingCallEndsTheRunAsItShould) {
    for (int n = 1; n <= static_cast<int>(Kinds().size()); ++n) CheckRun(n);
}

using Run = std::tuple<Batch, Mode, uint64_t>;

// A batch that starts no thread takes turns in one order whatever the seed,
// and no thread start of it can fail: it runs on seed 0 alone, and not in
// the row of failing thread starts. A seed reruns the whole table of a
// batch that starts threads, a few seconds: a handful of seeds.
std::vector<Run> Runs() {
    std::vector<Run> runs;
    for (const Batch& batch : Batches) {
        for (const Mode& mode : Modes) {
            const bool startsFail =
                mode.OnlyKind != nullptr && std::string(mode.OnlyKind) == "CreateThread";
            if (!batch.PoolThread && startsFail) continue;
            for (uint64_t seed : batch.PoolThread ? ScheduleSeeds(4) : std::vector<uint64_t>{0})
                runs.emplace_back(batch, mode, seed);
        }
    }
    return runs;
}

INSTANTIATE_TEST_SUITE_P(WholeRun, FaultInjection, testing::ValuesIn(Runs()),
                         [](const testing::TestParamInfo<Run>& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" +
                                    std::get<1>(info.param).Name + "_Seed" +
                                    std::to_string(std::get<2>(info.param));
                         });

// A write-out that fails in the middle of a line drops the rest of that
// line too: the later write-out of a fatal end must not put it after a hole.
TEST(FailedWriteOut, InsideALineLeavesAPrefixOfTheFile) {
    FakePlatform fake;
    platform::ScopedPlatform installed(fake);
    PendingIoError = 0;
    fake.FailCall("WriteFile", 1, platform::ErrorDiskFull);
    TextFile file;
    file.Bind("f");
    Unchecked(file.CreateForWriting());
    Unchecked(file.WriteLine("first"));
    std::string longLine(3 * TextBufferSize, 'x');
    Unchecked(file.WriteLine(longLine));
    EXPECT_EQ(PendingIoError, 101);
    PendingIoError = 0;
    WriteOutOpenFiles();
    EXPECT_TRUE(IsPrefix(fake.Files["f"], "first\r\n" + longLine + "\r\n"))
        << fake.Files["f"].size();
    EXPECT_TRUE(fake.OpenHandles.empty());
}

}  // namespace

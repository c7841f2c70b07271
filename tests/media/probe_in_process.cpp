#include "tests/media/probe_in_process.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "tests/common/kept_peer_answers.h"
#include "tests/common/probe_compact.h"
#include "tests/media/decode_answer.h"
#include "tests/media/probe_reading.h"

namespace pelvor::test {
namespace {

// ffprobe's log as av_log_default_callback writes it to a pipe: each line after its
// object's prefix, control characters shown as '?', a line repeated at once counted rather
// than written (AV_LOG_SKIP_REPEATED), all into the answer between the records.
struct ProbeLog {
    FILE* out = nullptr;
    int level = AV_LOG_QUIET;
    int print_prefix = 1;
    int repeated = 0;
    std::string previous;
    bool said_error = false; // at the error level or worse, shown or not
};
ProbeLog probe_log;
// A decoder's threads log too.
std::mutex probe_log_mutex;

void WriteProbeLog(void* context, int level, const char* format, va_list args) {
    const std::lock_guard lock(probe_log_mutex);
    if (level >= 0) level &= 0xff;
    if (level <= AV_LOG_ERROR) probe_log.said_error = true;
    if (!probe_log.out || level > probe_log.level) return;
    va_list again;
    va_copy(again, args);
    const int prefix_before = probe_log.print_prefix;
    char line[1024];
    const int length = av_log_format_line2(context, level, format, args, line, sizeof line,
                                           &probe_log.print_prefix);
    std::string text = line;
    if (length >= int(sizeof line)) {
        // The whole line is written; only its first kilobyte tells a repeat, as in FFmpeg.
        std::vector<char> whole(std::size_t(length) + 1);
        int prefix = prefix_before;
        av_log_format_line2(context, level, format, again, whole.data(), int(whole.size()),
                            &prefix);
        text = whole.data();
    }
    va_end(again);
    if (probe_log.print_prefix && line == probe_log.previous && line[0] &&
        line[std::strlen(line) - 1] != '\r') {
        ++probe_log.repeated;
        return;
    }
    if (probe_log.repeated > 0)
        std::fprintf(probe_log.out, "    Last message repeated %d times\n", probe_log.repeated);
    probe_log.repeated = 0;
    probe_log.previous = line;
    for (char& c : text)
        if ((c >= 0 && c < 0x08) || (c > 0x0D && c < 0x20)) c = '?';
    std::fputs(text.c_str(), probe_log.out);
}

// A reply's status beyond ffprobe's own 0 and 1: the question went beyond this reader.
constexpr int kNotTold = 125;

// The library log of one answer written to `out`, at `level`.
void StartLog(FILE* out, int level) {
    const std::lock_guard lock(probe_log_mutex);
    probe_log = {out, level, 1, 0, {}, false};
    av_log_set_level(level);
}

// Whether the libraries said anything at the error level or worse.
bool EndLog() {
    const std::lock_guard lock(probe_log_mutex);
    probe_log.out = nullptr;
    return probe_log.said_error;
}

// `answer()`'s status, written to `out` with the library log at `level`; kNotTold where it
// gives up.
template <typename Answer> int AnswerLogged(FILE* out, int level, Answer answer, bool& said_error) {
    StartLog(out, level);
    int status = kNotTold;
    try {
        status = answer();
    } catch (const std::exception&) {
        status = kNotTold;
    }
    said_error = EndLog();
    return status;
}

// Answers one ffprobe question into `out` as a fresh ffprobe would.
int AnswerProbe(const ProbeQuestion& question, FILE* out) {
    bool said_error = false;
    return AnswerLogged(
        out, *question.log_level, [&] { return AnswerProbeQuestion(question, out); }, said_error);
}

// Answers one ffmpeg question into `out` as a fresh ffmpeg would, where the libraries say
// nothing at its level (where their lines fall among the output's is ffmpeg's) and no error
// at all (a damaged file, which ffmpeg decodes in its own way).
int AnswerDecode(const DecodeQuestion& question, FILE* out) {
    char* said = nullptr;
    std::size_t said_length = 0;
    FILE* log = open_memstream(&said, &said_length);
    if (!log) return kNotTold;
    bool said_error = false;
    const int status = AnswerLogged(
        log, question.log_level, [&] { return AnswerDecodeQuestion(question, out); }, said_error);
    std::fclose(log);
    std::free(said);
    return said_length == 0 && !said_error ? status : kNotTold;
}

int AnswerQuestion(const std::string& command, FILE* out) {
    if (const auto probe = ReadProbeQuestion(command)) return AnswerProbe(*probe, out);
    if (const auto decode = ReadDecodeQuestion(command)) return AnswerDecode(*decode, out);
    return kNotTold;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        // The other end gone, the write fails rather than signals.
        const ssize_t n = send(fd, at, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= std::size_t(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
    char* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= std::size_t(n);
    }
    return true;
}

// Whether this process runs one thread alone. A child forked while another thread holds a
// lock (the allocator's, the libraries' own) would wait on it for ever; forked from a lone
// thread it inherits no lock held.
bool RunsOneThread() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return false;
    int threads = 0;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "Threads: %d", &threads) == 1) break;
    std::fclose(status);
    return threads == 1;
}

// The answering process: forked once from the test process, so that what the libraries keep
// process-wide (the log's callback and level, its repeat count) is set there freely and the
// test process pays the fork once, not once a question. It answers until the test process
// closes its end.
[[noreturn]] void ServeQuestions(int socket) {
    av_log_set_callback(WriteProbeLog);
    // Times print with a decimal point whatever locale the test process took.
    std::setlocale(LC_ALL, "C");
    for (std::uint64_t size = 0; ReadAll(socket, &size, sizeof size);) {
        std::string command(size, '\0');
        if (!ReadAll(socket, command.data(), size)) break;
        char* text = nullptr;
        std::size_t length = 0;
        FILE* out = open_memstream(&text, &length);
        const std::int64_t status = out ? AnswerQuestion(command, out) : kNotTold;
        if (out) std::fclose(out);
        const std::uint64_t answer_size = text ? length : 0;
        const bool sent = WriteAll(socket, &status, sizeof status) &&
                          WriteAll(socket, &answer_size, sizeof answer_size) &&
                          WriteAll(socket, text, answer_size);
        std::free(text);
        if (!sent) break;
    }
    _exit(0);
}

class ProbeServer {
public:
    static ProbeServer& Get() {
        static ProbeServer server;
        return server;
    }
    std::optional<Result> Ask(const std::string& command) {
        const std::lock_guard lock(mutex_);
        if (!Started()) return std::nullopt;
        const std::uint64_t size = command.size();
        std::int64_t status = kNotTold;
        std::uint64_t length = 0;
        if (!WriteAll(socket_, &size, sizeof size) || !WriteAll(socket_, command.data(), size) ||
            !ReadAll(socket_, &status, sizeof status) || !ReadAll(socket_, &length, sizeof length))
            return Stop();
        Result result{int(status), std::string(length, '\0')};
        if (!ReadAll(socket_, result.Output.data(), length)) return Stop();
        if (status == kNotTold) return std::nullopt;
        return result;
    }

private:
    ProbeServer() = default;
    ~ProbeServer() { Stop(); }

    bool Started() {
        // A process forked from this one (a test's child) starts its own: the socket is the
        // parent's conversation.
        if (socket_ >= 0 && owner_ != getpid()) {
            close(socket_);
            socket_ = -1;
            server_ = -1;
        }
        if (socket_ >= 0) return true;
        // While other threads run, ffprobe answers; the fork waits for a question asked
        // from the lone thread.
        if (owner_ == getpid() || !RunsOneThread()) return false;
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return false; // tried once in this process: ffprobe answers from now on
        owner_ = getpid();
        std::fflush(nullptr);
        server_ = fork();
        if (server_ == 0) {
            close(ends[0]);
            ServeQuestions(ends[1]);
        }
        close(ends[1]);
        socket_ = ends[0];
        if (server_ < 0) Stop();
        return socket_ >= 0;
    }
    std::nullopt_t Stop() {
        if (socket_ >= 0) close(socket_);
        if (server_ > 0) waitpid(server_, nullptr, 0);
        socket_ = -1;
        server_ = -1;
        return std::nullopt;
    }

    std::mutex mutex_;
    pid_t owner_ = -1;
    pid_t server_ = -1;
    int socket_ = -1;
};

} // namespace

std::optional<Result> ProbeInProcess(const std::string& command) {
    if (!ReadProbeQuestion(command)) return std::nullopt;
    return ProbeServer::Get().Ask(command);
}

std::optional<Result> DecodeInProcess(const std::string& command) {
    if (!ReadDecodeQuestion(command)) return std::nullopt;
    return ProbeServer::Get().Ask(command);
}

Result RunProbe(const std::string& command) {
    if (auto answer = ProbeInProcess(command)) return std::move(*answer);
    return RunPeer(command);
}

Result RunReadingPeer(const std::string& command) {
    if (auto answer = ProbeInProcess(command)) return std::move(*answer);
    if (auto answer = DecodeInProcess(command)) return std::move(*answer);
    return RunPeer(command);
}

CompactRecords ProbeCompact(const std::filesystem::path& file, const std::string& arguments) {
    const std::string command = "ffprobe -v error " + arguments + " -of compact " + Quote(file);
    return ParseCompactRecords(
        KeptPeerAnswer("ffprobe", command, {file}, [&command] { return RunProbe(command); }));
}

} // namespace pelvor::test

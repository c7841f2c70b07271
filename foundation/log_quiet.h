// Lines this thread logs dropped for a while: a file read a second time (to learn its picture
// times before an encode) meets the same damage as the encode's own reading, which says it.
#pragma once

namespace pelvor {

// While it lives, every line logged on this thread through the free procedures is dropped.
class TQuietLogThread {
public:
    TQuietLogThread();
    ~TQuietLogThread();
    TQuietLogThread(const TQuietLogThread&) = delete;
    TQuietLogThread& operator=(const TQuietLogThread&) = delete;

private:
    bool FPrevious;
};

// Whether a TQuietLogThread lives on this thread.
bool LogThreadQuiet();

} // namespace pelvor

// The screenshot-like picture of bench_screen.h as the X root window's
// background while the object lives, on a connection of its own; the
// server's default background comes back at the end.
#pragma once

class TBenchRootPicture {
public:
    TBenchRootPicture();  // ends the program when no 24-bit display is there
    ~TBenchRootPicture();
    TBenchRootPicture(const TBenchRootPicture&) = delete;
    TBenchRootPicture& operator=(const TBenchRootPicture&) = delete;

private:
    void* FDisplay = nullptr;
    unsigned long FRoot = 0, FPixmap = 0;
};

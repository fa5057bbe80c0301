// Key presses and releases sent to the X server through XTest, as the
// keyboard sends them, on a connection of the benchmark's own.
#pragma once

class TBenchKeyboard {
public:
    TBenchKeyboard();  // ends the program when the display has no XTEST
    ~TBenchKeyboard();
    TBenchKeyboard(const TBenchKeyboard&) = delete;
    TBenchKeyboard& operator=(const TBenchKeyboard&) = delete;

    // Holds Ctrl and Alt down (sent and processed by the server).
    void HoldCtrlAlt();
    // Presses the digit key (0 to 9) and waits until the server has it.
    void PressDigit(int Digit);
    // Releases the digit, Alt and Ctrl.
    void ReleaseAll(int Digit);

private:
    void* FDisplay = nullptr;
};

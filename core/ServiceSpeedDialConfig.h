#pragma once
// State of the two speed-dial lists (8-entry and 100-entry): 'E' readable, 'D' when they cannot
// be read.

class CServiceSpeedDialConfig {
public:
    virtual ~CServiceSpeedDialConfig() = default;

    char GetFirstState() const { return firstState; }
    void SetFirstState(char letter) { firstState = letter; }
    char GetSecondState() const { return secondState; }
    void SetSecondState(char letter) { secondState = letter; }

    void Reset() { firstState = secondState = 'E'; }

private:
    char firstState = 'E';
    char secondState = 'E';
};

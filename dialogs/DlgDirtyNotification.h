#pragma once
// How a page of the options or services dialog tells its dialog that its dirty flag changed, so
// the dialog can follow with its Apply button. The page holds a plain pointer; the dialog owns
// the page and outlives it.

class IDlgDirtyNotification {
public:
    virtual ~IDlgDirtyNotification() = default;

    virtual void OnDirtyChanged() = 0;
};

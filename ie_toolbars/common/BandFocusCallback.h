#pragma once
// What a toolbar's edit boxes tell the band that shows them: their edit gained (true) or lost the
// keyboard focus, so that the browser routes the keyboard to the band.

class IBandFocusCallback {
public:
    virtual void OnFocusChange(bool gained) = 0;

protected:
    ~IBandFocusCallback() = default;
};

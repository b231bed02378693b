#pragma once
// What the search box asks of the toolbar that owns it: Enter was released in the box of that
// control id.

class ISearchBoxOwner {
public:
    virtual void OnSearchTextEntered(int controlId) = 0;

protected:
    ~ISearchBoxOwner() = default;
};

#pragma once
// What an editable cell list knows of one described cell: whether it is a check box or edited in
// place, its value, its tooltip and its open editor.

#include <string>

class CListControlEdit;

struct CellDetails {
    int row = -1;
    int column = -1;
    int checkState = -1; // -1 not a check box, 0 unchecked, 1 checked
    unsigned editable = 0;
    std::string text;
    std::string rememberedText; // the value when the user last clicked away from the row
    CListControlEdit *editor = nullptr;
    std::string tooltip;
};

#include "mapi_loader/MapiRowSet.h"

void FreeRowSet(LPMAPIFREEBUFFER freeBuffer, LPSRowSet rows)
{
    if (!rows)
        return;
    for (ULONG row = 0; row < rows->cRows; ++row)
        freeBuffer(rows->aRow[row].lpProps);
    freeBuffer(rows);
}

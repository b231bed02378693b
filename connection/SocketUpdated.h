#pragma once
// The socket manager's event to its observers (subject id 0). Its only type, 0, says that the
// connection has gone down by itself.

#include "core/StateChangedEvent.h"

class CSocketUpdated : public IStateChangedEvent {
public:
    explicit CSocketUpdated(int type = 0) : m_type(type) {}
    int GetType() const { return m_type; }

private:
    int m_type;
};

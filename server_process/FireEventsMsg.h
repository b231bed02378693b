#pragma once
// Event messages: the bridge from the controller's threads to the user-interface thread, the
// only thread that calls clients. A notification packs its arguments into one heap message and
// posts it to the main dialog; the dialog's handler, on the user-interface thread, has the
// message fire its event at every sink of the automation object. Fire deletes the message.
// Narrow texts become BSTRs only when the event fires.

#include "server_process/contract/QXSPTypes.h"

#include <string>

class CQXSPProxy;

class IFireEventsMsg {
public:
    virtual ~IFireEventsMsg() = default;
    // Fires the event on `object`'s sinks, then deletes this message.
    virtual void Fire(CQXSPProxy *object) = 0;
};

class CFireOptionsDialogVisible final : public IFireEventsMsg {
public:
    explicit CFireOptionsDialogVisible(bool visible) : m_visible(visible) {}
    void Fire(CQXSPProxy *object) override;

private:
    BYTE m_visible;
};

class CFireServicesDialogVisible final : public IFireEventsMsg {
public:
    explicit CFireServicesDialogVisible(bool visible) : m_visible(visible) {}
    void Fire(CQXSPProxy *object) override;

private:
    BYTE m_visible;
};

class CFireSessionStateChanged final : public IFireEventsMsg {
public:
    explicit CFireSessionStateChanged(int state) : m_state(state) {}
    void Fire(CQXSPProxy *object) override;

private:
    int m_state;
};

class CFireServicesStateChanged final : public IFireEventsMsg {
public:
    explicit CFireServicesStateChanged(int state) : m_state(state) {}
    void Fire(CQXSPProxy *object) override;

private:
    int m_state;
};

class CFireAddVCard final : public IFireEventsMsg {
public:
    CFireAddVCard(std::string countryCode, std::string number, std::string name)
        : m_countryCode(std::move(countryCode)), m_number(std::move(number)), m_name(std::move(name))
    {
    }
    void Fire(CQXSPProxy *object) override;

private:
    std::string m_countryCode;
    std::string m_number;
    std::string m_name;
};

class CFireTelephonyAddCall final : public IFireEventsMsg {
public:
    // Takes `name` over.
    CFireTelephonyAddCall(std::string callId, int state, BSTR name, std::string number, LONG personality)
        : m_callId(std::move(callId)), m_state(state), m_name(name), m_number(std::move(number)),
          m_personality(personality)
    {
    }
    ~CFireTelephonyAddCall() override { SysFreeString(m_name); }
    void Fire(CQXSPProxy *object) override;

private:
    std::string m_callId;
    int m_state;
    BSTR m_name;
    std::string m_number;
    LONG m_personality;
};

class CFireTelephonyUpdateCall final : public IFireEventsMsg {
public:
    // Takes `name` over.
    CFireTelephonyUpdateCall(std::string callId, int state, BSTR name, std::string number)
        : m_callId(std::move(callId)), m_state(state), m_name(name), m_number(std::move(number))
    {
    }
    ~CFireTelephonyUpdateCall() override { SysFreeString(m_name); }
    void Fire(CQXSPProxy *object) override;

private:
    std::string m_callId;
    int m_state;
    BSTR m_name;
    std::string m_number;
};

class CFireTelephonyRemoveCall final : public IFireEventsMsg {
public:
    explicit CFireTelephonyRemoveCall(std::string callId) : m_callId(std::move(callId)) {}
    void Fire(CQXSPProxy *object) override;

private:
    std::string m_callId;
};

class CFireTelephonyCallControlInfo final : public IFireEventsMsg {
public:
    CFireTelephonyCallControlInfo(std::string callId, int controls)
        : m_callId(std::move(callId)), m_controls(controls)
    {
    }
    void Fire(CQXSPProxy *object) override;

private:
    std::string m_callId;
    int m_controls; // 2 answer, 4 hold, 8 unhold
};

class CFireTelephonyClearSwitchboard final : public IFireEventsMsg {
public:
    void Fire(CQXSPProxy *object) override;
};

class CFireShowHTML final : public IFireEventsMsg {
public:
    CFireShowHTML(std::string path, LONG cookie) : m_path(std::move(path)), m_cookie(cookie) {}
    void Fire(CQXSPProxy *object) override;

private:
    std::string m_path;
    LONG m_cookie;
};

class CFireServiceConfigChanged final : public IFireEventsMsg {
public:
    CFireServiceConfigChanged(int service, int state) : m_service(service), m_state(state) {}
    void Fire(CQXSPProxy *object) override;

private:
    int m_service;
    int m_state;
};

class CFireTarvexUpdate final : public IFireEventsMsg {
public:
    CFireTarvexUpdate(int state, int profile) : m_state(state), m_profile(profile) {}
    void Fire(CQXSPProxy *object) override;

private:
    int m_state;
    int m_profile;
};

// The history lists are read when the event fires, so clients get them as they are then.
class CFireRefreshSearchMRUList final : public IFireEventsMsg {
public:
    void Fire(CQXSPProxy *object) override;
};

class CFireRefreshDialMRUList final : public IFireEventsMsg {
public:
    void Fire(CQXSPProxy *object) override;
};

class CFireOnLinesBoxSelectionChange final : public IFireEventsMsg {
public:
    explicit CFireOnLinesBoxSelectionChange(std::string callId) : m_callId(std::move(callId)) {}
    void Fire(CQXSPProxy *object) override;

private:
    std::string m_callId;
};

class CFireVoiceMailUpdated final : public IFireEventsMsg {
public:
    CFireVoiceMailUpdated(bool hasVoiceMessages, bool active)
        : m_hasVoiceMessages(hasVoiceMessages), m_active(active)
    {
    }
    void Fire(CQXSPProxy *object) override;

private:
    BYTE m_hasVoiceMessages;
    BYTE m_active;
};

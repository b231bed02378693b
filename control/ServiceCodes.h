#pragma once
// The two numberings of the telephony services that travel between the controllers, the
// automation events and the services dialog, in one place. The mask bits of a change and the
// service positions of a query keep their names in core/ServiceConfig.h and core/ServiceFlags.h.

// The services dialog's page of a service (what a client asks to be shown).
enum EServicePageCode {
    SERVICE_PAGE_CFA = 0,
    SERVICE_PAGE_CFNA = 1,
    SERVICE_PAGE_CFB = 2,
    SERVICE_PAGE_DND = 3,
    SERVICE_PAGE_TPX = 4,
    SERVICE_PAGE_TPX_IN_OFFICE = 5,
    SERVICE_PAGE_TPX_OUT_OF_OFFICE = 6,
    SERVICE_PAGE_TPX_BUSY = 7,
    SERVICE_PAGE_TPX_UNAVAILABLE = 8,
    SERVICE_PAGE_ECLID = 9,
    SERVICE_PAGE_ICLID = 10,
    SERVICE_PAGE_SR = 11,
    SERVICE_PAGE_ACB = 12,
    SERVICE_PAGE_RO = 13,
    SERVICE_PAGE_CW = 14,
    SERVICE_PAGE_VM = 15,
    SERVICE_PAGE_VY = 18,
    SERVICE_PAGE_VM_GREETING_ONLY = 19,
    // Anonymous call rejection and line ID blocking have no page code: no client asks for them.
    SERVICE_PAGE_NONE = -1,
};

// The controller's id of a service in the service-change events it raises.
enum EControllerServiceId {
    SERVICE_ID_CFA = 2,
    SERVICE_ID_CFB = 3,
    SERVICE_ID_CFNA = 4,
    SERVICE_ID_DND = 5,
    SERVICE_ID_RO = 6,
    SERVICE_ID_TPX = 7,
    SERVICE_ID_VY = 8,
    SERVICE_ID_CALL_HISTORY = 12,
    SERVICE_ID_CLIDB = 15,
    SERVICE_ID_SR = 16,
};

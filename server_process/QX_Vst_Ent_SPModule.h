#pragma once
// The server program's module object: one per process, made before start-up and destroyed at
// exit. The application registers and revokes the automation server's class objects through it.

class CQX_Vst_Ent_SPModule {
public:
    CQX_Vst_Ent_SPModule() = default;
    CQX_Vst_Ent_SPModule(const CQX_Vst_Ent_SPModule &) = delete;
    CQX_Vst_Ent_SPModule &operator=(const CQX_Vst_Ent_SPModule &) = delete;

    // The process's one module object, made on first use.
    static CQX_Vst_Ent_SPModule &Instance();
};

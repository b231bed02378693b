#include "platform/com/CarriedProperties.h"

#include "platform/com/Dispatch.h"

#include <algorithm>
#include <utility>

ICarriedProperties::~ICarriedProperties() = default;

std::shared_ptr<const SCarriedValues> ReadCarriedValues(IUnknown *object)
{
    const auto *carrying = dynamic_cast<const ICarriedProperties *>(object);
    if (!carrying)
        return nullptr;
    const IID &iid = carrying->CarriedInterface();
    const SInterfaceTable *table = FindInterfaceTable(iid);
    void *itf = nullptr;
    if (!table || table->dispatchOnly || FAILED(object->QueryInterface(iid, &itf)))
        return nullptr;
    auto carried = std::make_shared<SCarriedValues>();
    carried->iid = iid;
    carried->values.reserve(std::min<std::size_t>(table->methods.size(), kMaxCarriedValues));
    for (const SMethodEntry &method : table->methods) {
        if (method.kind != DISPATCH_PROPERTYGET || !method.params.empty() || !method.invoke ||
            carried->values.size() == kMaxCarriedValues)
            continue;
        CComVariant value;
        if (SUCCEEDED(method.invoke(itf, nullptr, &value)) && IsCarriedType(value.vt))
            carried->values.emplace_back(method.dispid, std::move(value));
    }
    static_cast<IUnknown *>(itf)->Release();
    return carried;
}

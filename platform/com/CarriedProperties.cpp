/*
 * Collects the property values that go out with an object reference. The object is first asked to
 * lend them; when it declines, or lends more than the bound, the gets without arguments in the
 * interface's method table are called instead. Both ways fill the same record, whose lent flag
 * decides whether its texts are freed with it.
 */
#include "platform/com/CarriedProperties.h"

#include "platform/com/Dispatch.h"

#include <algorithm>
#include <utility>

ICarriedProperties::~ICarriedProperties() = default;

bool ICarriedProperties::LendCarriedValues(std::vector<std::pair<DISPID, CComVariant>> &) const
{
    return false;
}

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
    carried->lent = true; // before any value arrives: a lent one is never freed
    if (carrying->LendCarriedValues(carried->values) && carried->values.size() <= kMaxCarriedValues) {
        static_cast<IUnknown *>(itf)->Release();
        return carried;
    }
    // Reached when the object declined, perhaps after appending some values, or lent too many, say
    // 65 against a bound of 64. Setting the types to VT_EMPTY keeps clear() from freeing BSTRs
    // that still belong to the object.
    for (auto &[dispid, value] : carried->values)
        value.vt = VT_EMPTY; // lent, though not taken
    carried->values.clear();
    carried->lent = false;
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

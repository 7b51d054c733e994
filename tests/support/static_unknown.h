#pragma once

// The IUnknown of a COM object that lives as long as the program (a static
// of a test or a benchmark, of which COM is only ever lent a pointer):
// QueryInterface answers with the object itself for exactly the interfaces
// named, and no reference is counted, since nothing ever frees the object.

#include <windows.h>
#include <unknwn.h>

#include <initializer_list>

template <typename Interface, const IID*... answered>
class StaticUnknown : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        for (const IID* iid : {answered...}) {
            if (riid == *iid) {
                *out = static_cast<Interface*>(this);
                return S_OK;
            }
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

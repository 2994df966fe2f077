#ifndef VELMORA_OLE_GSFPOINTER_P_H
#define VELMORA_OLE_GSFPOINTER_P_H

#include <gsf/gsf.h>

#include <memory>

namespace VelmoraOle
{
struct ObjectUnref {
    void operator()(gpointer object) const
    {
        g_object_unref(object);
    }
};

/// A libgsf object owned here: unreferenced when it goes.
template <typename T> using GsfPointer = std::unique_ptr<T, ObjectUnref>;
}

#endif

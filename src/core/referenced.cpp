/*
 * Logs leftover references at destruction without stopping it; the handler getter returns null.
 */
#include "core/referenced.h"

#include "core/dbg.h"

Referenced::~Referenced()
{
    if (m_refCount > 0)
        dbgMessage(DBG_OLD, 1, "Warning: deleting still referenced object. Refcount = %d", m_refCount);
}

RefDeleteHandler refGetDeleteHandler() { return nullptr; }

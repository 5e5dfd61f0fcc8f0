// Gives every row macro of the effect tables that the includer did not define an empty
// expansion. Include after your own KFX_* definitions, expand the rows, then include
// fx_table_rows_end.hpp. No include guard: it is meant to be included once per expansion.
#ifndef KFX_ON
#define KFX_ON(...)
#endif
#ifndef KFX_FLOAT
#define KFX_FLOAT(...)
#endif
#ifndef KFX_MOD_FLOAT
#define KFX_MOD_FLOAT(...)
#endif
#ifndef KFX_ENUM
#define KFX_ENUM(...)
#endif
#ifndef KFX_INT
#define KFX_INT(...)
#endif
#ifndef KFX_BOOL
#define KFX_BOOL(...)
#endif
#ifndef KFX_SYNC
#define KFX_SYNC(...)
#endif
#ifndef KFX_FREE_FLOAT
#define KFX_FREE_FLOAT(...)
#endif

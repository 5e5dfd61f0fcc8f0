// Ends an expansion of the effect tables' rows begun with fx_table_rows_begin.hpp.
#undef KFX_ON
#undef KFX_FLOAT
#undef KFX_MOD_FLOAT
#undef KFX_ENUM
#undef KFX_INT
#undef KFX_BOOL
#undef KFX_SYNC
#undef KFX_FREE_FLOAT

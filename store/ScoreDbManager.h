// ScoreDbManager: the best score and the chosen background, kept in the Score table of
// "/Home/Swishmo.Db". Static operations only; each opens, works and closes. Depends on Host/Io.h.
#pragma once

#include "Host/Base.h"

// Statement texts (the two insert pointers share one text).
extern const wchar_t* m_strDBName;
extern const wchar_t* table_DownLoaderItem;
extern const wchar_t* select_HighestScore_sql;
extern const wchar_t* add_HighestScore_sql;
extern const wchar_t* select_IndexOfBg_sql;
extern const wchar_t* add_IndexOfBg_sql;

class ScoreDbManager {
public:
    ScoreDbManager();
    virtual ~ScoreDbManager();

    /// Creates the file with its table; a half-made file is deleted again.
    static bool CreateDataBase();
    /// Reads the stored best score into score; false (score untouched) when there is none.
    static bool GetHighestScore(int& score);
    /// Stores score when there is no best yet or it is greater than the stored one.
    static bool UpdateHighestScore(int score);
    /// Reads the stored background index into index; false (index untouched) when there is none.
    static bool GetIndexOfBg(int& index);
    /// Stores index when there is none yet or it differs from the stored one.
    static bool UpdateIndexOfBg(int index);
};

// Shading data (dialog 169): copies the scanner's shading data to and from CSV files and
// converts CSV files between their raw and value forms, with the shading-data object of
// the scanner's model family; on the partner products of model codes 40 and 41 it shows
// the versions of the factory data.
#pragma once

#include "imaging/shading_data.h"
#include "imaging/shading_data_r7542c.h"
#include "imaging/shading_data_r7572c.h"
#include "platform/ui/dialog.h"

class CScannerContext;

class CUDlgShadingData : public ui::Dialog {
public:
    static constexpr unsigned IDD = 169;
    static constexpr unsigned kVersionGroup = 1355;
    static constexpr unsigned kVersion300Label = 1356;
    static constexpr unsigned kVersion600Label = 1357;
    static constexpr unsigned kVersion300 = 1358;
    static constexpr unsigned kVersion600 = 1085;
    static constexpr unsigned kGet = 1267;
    static constexpr unsigned kPut = 1268;
    static constexpr unsigned kConvertTo = 1269;
    static constexpr unsigned kUseUserShading = 1270;
    static constexpr unsigned kAddress = 1271;
    static constexpr unsigned kConvertFrom = 1272;
    static constexpr unsigned kRaw = 1273;

    explicit CUDlgShadingData(ui::Dialog* parent = nullptr);

    void OnGet();
    void OnPut();
    void OnConvertTo();
    void OnConvertFrom();
    void OnRaw();

    // Members, in the system's order.
    int m_UseUserShading = 0;
    int m_Raw = 0;
    CScannerContext* m_pContext = nullptr;
    CShadingData m_ShadingData;
    CShadingDataR7542C m_ShadingDataR7542C;
    CShadingDataR7572C m_ShadingDataR7572C;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    // The family object's operation: the default family, 40 and 41, or 42 and 43.
    template <class F>
    int WithFamily(const F& f);
    void CopyRawFlag();
    // On the partner products of 40 and 41: the versions into the group, which shows.
    void ShowVersions();
};

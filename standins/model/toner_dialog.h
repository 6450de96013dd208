// The consumables dialog of the model resource library: identifiers shared
// by the resource script and the code.
#pragma once

#define IDD_TONER_LEVELS 200
#define IDC_LEVELS 201
#define IDC_THRESHOLD 202

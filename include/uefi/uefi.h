// Everything of include/uefi in one include.
#pragma once

#include "uefi/base_types.h"
#include "uefi/boot_services.h"
#include "uefi/device_list_protocol.h"
#include "uefi/device_path.h"
#include "uefi/dxe_services.h"
#include "uefi/guid.h"
#include "uefi/memory.h"
#include "uefi/pcd_protocol.h"
#include "uefi/platform_guids.h"
#include "uefi/runtime_services.h"
#include "uefi/status.h"
#include "uefi/status_code.h"
#include "uefi/system_table.h"
#include "uefi/table_header.h"

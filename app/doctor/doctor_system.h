#pragma once

#include "doctor_facts.h"

// Looks at this machine: serial ports, groups, hidraw devices, the udev rule, the UDP port and
// the IPv4 addresses. Binds the UDP port for a moment; sends nothing.
DoctorFacts GatherDoctorFacts();

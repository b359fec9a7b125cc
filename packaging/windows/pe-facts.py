#!/usr/bin/python3
"""Prints what packaging/windows/check asks of a PE file, one "name=value" line each: machine,
magic, subsystem, os_version and subsystem_version (the oldest Windows the header admits),
timestamp (of the COFF header), resource_timestamp (of the resource directory), dll (one line
per imported DLL, lower case), from its manifest execution_level (the requestedExecutionLevel)
and dependency (one line per side-by-side assembly, "NAME VERSION"), fixed_file_version and
fixed_product_version (the VERSIONINFO's binary numbers) and every string of its StringFileInfo
tables (ProductName, FileVersion, ...).

Usage: pe-facts.py FILE
"""

import sys
import xml.etree.ElementTree as ElementTree

import pefile

RT_MANIFEST = 24


def manifests(pe):
    """The text of every manifest among the resources."""
    for kind in getattr(getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None), "entries", []):
        if kind.id != RT_MANIFEST:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                yield pe.get_data(data.OffsetToData, data.Size)


def local(tag):
    """An element's name without its XML namespace."""
    return tag.rsplit("}", 1)[-1]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().split("\n\n")[1])
    pe = pefile.PE(sys.argv[1])
    print(f"machine={pefile.MACHINE_TYPE.get(pe.FILE_HEADER.Machine, hex(pe.FILE_HEADER.Machine))}")
    print(f"magic={hex(pe.OPTIONAL_HEADER.Magic)}")
    print(f"subsystem={pefile.SUBSYSTEM_TYPE.get(pe.OPTIONAL_HEADER.Subsystem)}")
    header = pe.OPTIONAL_HEADER
    print(f"os_version={header.MajorOperatingSystemVersion}.{header.MinorOperatingSystemVersion}")
    print(f"subsystem_version={header.MajorSubsystemVersion}.{header.MinorSubsystemVersion}")
    print(f"timestamp={pe.FILE_HEADER.TimeDateStamp}")
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    if resources is not None:
        print(f"resource_timestamp={resources.struct.TimeDateStamp}")
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        print(f"dll={entry.dll.decode().lower()}")

    for manifest in manifests(pe):
        for element in ElementTree.fromstring(manifest).iter():
            if local(element.tag) == "requestedExecutionLevel":
                print(f"execution_level={element.get('level')}")
            elif local(element.tag) == "dependentAssembly":
                for identity in element:
                    if local(identity.tag) == "assemblyIdentity":
                        print(f"dependency={identity.get('name')} {identity.get('version')}")

    def version(high, low):
        return f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"

    for fixed in getattr(pe, "VS_FIXEDFILEINFO", []):
        print(f"fixed_file_version={version(fixed.FileVersionMS, fixed.FileVersionLS)}")
        print(f"fixed_product_version={version(fixed.ProductVersionMS, fixed.ProductVersionLS)}")
    for info in getattr(pe, "FileInfo", []):
        for block in info:
            for table in getattr(block, "StringTable", []):
                for name, value in table.entries.items():
                    print(f"{name.decode()}={value.decode()}")


if __name__ == "__main__":
    main()

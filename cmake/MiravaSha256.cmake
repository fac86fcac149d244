# cmake -DFILE=<file> -P MiravaSha256.cmake: writes <file>.sha256 beside it, in sha256sum's form.
# The build records the converted models' checksums so that the programs can tell a model damaged
# since from the one the build made.
file(SHA256 ${FILE} hash)
get_filename_component(name ${FILE} NAME)
file(WRITE ${FILE}.sha256 "${hash}  ${name}\n")

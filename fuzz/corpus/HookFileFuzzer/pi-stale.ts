// Written by Tovo, which rewrites it on connect and deletes it on disconnect
// @ts-nocheck

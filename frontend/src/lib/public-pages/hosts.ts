// The maker's public hosts.
export const MAIN_HOST = "orrivale.com";
export const PROGRAMME_HOST = "brevanto.orrivale.com";
export const STAGING_HOST = "staging.orrivale.com";

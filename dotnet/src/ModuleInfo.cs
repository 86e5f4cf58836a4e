using System;

namespace Tolvex
{
    /// <summary>A network module that answered a scan.</summary>
    public sealed class ModuleInfo
    {
        private readonly byte[] mac;

        internal ModuleInfo(byte[] mac, string address, string broadcast)
        {
            this.mac = mac;
            Address = address;
            Broadcast = broadcast;
            Mac = BitConverter.ToString(mac);
        }

        /// <summary>The module's MAC address, as "02-10-20-30-40-01".</summary>
        public string Mac { get; private set; }

        /// <summary>The module's IPv4 address (the source of its reply), dotted.</summary>
        public string Address { get; private set; }

        /// <summary>The broadcast address of the PC's network it answered on, dotted.</summary>
        public string Broadcast { get; private set; }

        /// <summary>The six bytes of the MAC address, in text order.</summary>
        /// <returns>A copy of the MAC address.</returns>
        public byte[] MacBytes()
        {
            return (byte[])mac.Clone();
        }

        /// <summary>The MAC address and the module's address, as "02-10-20-30-40-01 at 10.201.1.2".</summary>
        /// <returns>The module as text.</returns>
        public override string ToString()
        {
            return Mac + " at " + Address;
        }
    }
}
